// libFuzzer target: a damaged key file (its header and nodes). Opening it
// and walking, searching, ranking and caching it must end in a returned
// 38, a halt with 38, or sound answers: never a read outside a node (the
// sanitizers see to that) and never an endless walk. The check tool reads
// the same bytes.

#include <cstdlib>
#include <sstream>

#include "data/checkbook_files.h"
#include "fileengine/file_engine.h"
#include "fileengine/tests/crash_harness.h"
#include "fuzz/damage_fuzz.h"
#include "tools/db_check.h"

namespace {

using namespace bramble;

// Key files three levels deep.
const DiskImage& Sound() {
  static const DiskImage image = MakeCheckbook(520, 0);
  return image;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  DiskImage image = Sound();
  const bool second = size % 2 == 1;  // damage the date key or the payee key
  fuzz::Damage(data, size, &image.at(second ? "ZEPHTRAN.K03" : "ZEPHTRAN.K01"));
  FakeFileSystem fs;
  Load(fs, image);
  std::ostringstream report;
  CheckDirectory(fs, "/data", report);

  fuzz::FuzzEngine fuzz_engine(fs);
  FileEngine& engine = fuzz_engine.engine;
  DataFile tran(kZephTran);
  TraRecord t(tran.record());
  try {
    const int rc = engine.OPEN(tran);
    if (rc != 0) {
      if (rc != err::kInvalidKeyFile) std::abort();
      return 0;
    }
    Key& key = tran.key(second ? 3 : 1);
    engine.SET(key);
    for (int i = 0; i < 600 && engine.ERRORCODE() == 0; ++i) engine.NEXT(tran);
    engine.SET(key);
    for (int i = 0; i < 600 && engine.ERRORCODE() == 0; ++i) engine.PREVIOUS(tran);
    t.ACCOUNT_NO = "2002";
    t.DATE = 69000 + (size ? data[0] : 0);
    t.PAYEE_NO = 2;
    engine.SET(key, key);
    engine.NEXT(tran);
    engine.GET(tran, key);
    (void)engine.POINTER(key);
    engine.SET(key, static_cast<int32_t>(size));
    engine.SKIP(tran, 7);
    engine.NEXT(tran);
    engine.CACHE(key, 1);
  } catch (const fuzz::Halted& h) {
    if (h.code != err::kInvalidKeyFile) std::abort();
  }
  return 0;
}
