// libFuzzer target: a damaged data file (its header, descriptors and
// slots). VerifyDataFile must never read out of bounds; when it passes the
// file, PACK and BUILD must keep every live record, and the check tool
// must read the same bytes without fault.

#include <cstdlib>
#include <sstream>

#include "data/checkbook_files.h"
#include "fileengine/file_engine.h"
#include "fileengine/tests/crash_harness.h"
#include "fuzz/damage_fuzz.h"
#include "tools/db_check.h"

namespace {

using namespace bramble;

const DiskImage& Sound() {
  static const DiskImage image = [] {
    DiskImage i = MakeCheckbook(40, 0);
    // A few deleted slots, so that PACK has work.
    FakeFileSystem fs;
    Load(fs, i);
    bramble::CheckbookRun cb(fs, nullptr);
    cb.Start();
    for (int n : {2, 9, 17}) {
      cb.engine.GET(cb.tran, n);
      cb.engine.DELETE(cb.tran);
    }
    cb.Close();
    return Snapshot(fs);
  }();
  return image;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  DiskImage image = Sound();
  fuzz::Damage(data, size, &image.at("ZEPHTRAN.DAT"));
  FakeFileSystem fs;
  Load(fs, image);
  std::ostringstream report;
  CheckDirectory(fs, "/data", report);

  fuzz::FuzzEngine fuzz_engine(fs);
  FileEngine& engine = fuzz_engine.engine;
  DataFile tran(kZephTran);
  std::string problem;
  const bool sound = engine.VerifyDataFile(tran, &problem) == 0;
  try {
    int32_t live = -1;
    if (engine.OPEN(tran) == 0) {
      live = engine.RECORDS(tran);
      engine.CLOSE(tran);
    }
    engine.BUILD(tran);
    engine.PACK(tran);
    // A file it did not pass must have halted PACK and BUILD.
    if (!sound) std::abort();
    if (live >= 0 && engine.RECORDS(tran) != live) std::abort();
    if (engine.RECORDS(tran.key(1)) > engine.RECORDS(tran)) std::abort();
  } catch (const fuzz::Halted& h) {
    // A file it passed halts only over its old keys (rebuilt from it).
    if (sound && h.code != err::kInvalidKeyFile) std::abort();
  }
  return 0;
}
