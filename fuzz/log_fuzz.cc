// libFuzzer target: a damaged transaction log and before-image files of a
// save that stopped before its commit. The rollback either restores, or
// halts with 65 before it writes anything; it never reads out of bounds and
// never leaves a data file longer than it was.

#include <cstdlib>

#include "data/checkbook_files.h"
#include "fileengine/file_engine.h"
#include "fileengine/tests/crash_harness.h"
#include "fuzz/damage_fuzz.h"

namespace {

using namespace bramble;

struct Stop {};

const DiskImage& Interrupted() {
  static const DiskImage image = [] {
    const DiskImage before = MakeCheckbook(60, 0);
    auto run = [&](int64_t budget) {
      FakeFileSystem fs;
      Load(fs, before);
      try {
        bramble::CheckbookRun cb(fs, nullptr);
        if (budget >= 0) fs.SetWriteBudget(budget, [] { throw Stop{}; });
        cb.Start();
        cb.Save(NthSave(1));
        cb.Close();
      } catch (const Stop&) {
      }
      fs.ClearFaults();
      return std::make_pair(fs.writes(), Snapshot(fs));
    };
    return run(run(-1).first - 1).second;
  }();
  return image;
}

const char* const kLogFiles[] = {"ZEPHTEMP", "ZEPHTRAN.LOG", "ZEPHSYS.LOG"};

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  DiskImage image = Interrupted();
  // The damage falls on the three files as one run of bytes.
  std::vector<uint8_t> all;
  std::vector<size_t> ends;
  for (const char* f : kLogFiles) {
    all.insert(all.end(), image.at(f).begin(), image.at(f).end());
    ends.push_back(all.size());
  }
  const size_t whole = all.size();
  fuzz::Damage(data, size, &all);
  size_t from = 0;
  for (size_t i = 0; i < 3; ++i) {
    const size_t end = std::min(ends[i], all.size());
    image.at(kLogFiles[i]).assign(all.begin() + static_cast<long>(std::min(from, end)), all.begin() + static_cast<long>(end));
    from = ends[i];
  }
  if (all.size() < whole && size % 7 == 0) image.erase("ZEPHTEMP");

  FakeFileSystem fs;
  Load(fs, image);
  fuzz::FuzzEngine fuzz_engine(fs);
  FileEngine& engine = fuzz_engine.engine;
  std::string problem;
  const bool sound = engine.CheckRollback("ZEPHTEMP", &problem) == 0;
  const int64_t writes = fs.writes();
  try {
    engine.ROLLBACK("ZEPHTEMP");
    if (!sound) std::abort();
  } catch (const fuzz::Halted& h) {
    if (sound || h.code != err::kUnableToRollback || fs.writes() != writes) std::abort();
    return 0;
  }
  for (const char* f : {"ZEPHTRAN.DAT", "ZEPHSYS.DAT"})
    if (fs.Contents(f).size() > image.at(f).size()) std::abort();
  return 0;
}
