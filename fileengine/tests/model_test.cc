// Long random runs of ADD, PUT and DELETE on the transaction file, checked
// after every step against a plain in-memory model: the data-file header,
// and every key's entries in order.

#include <algorithm>
#include <map>
#include <random>
#include <sstream>

#include "data/checkbook_files.h"
#include "fileengine/data_file_header.h"
#include "fileengine/key_value.h"
#include "fileengine/tests/engine_fixture.h"
#include "tools/db_check.h"

namespace bramble {
namespace {

using Record = std::vector<uint8_t>;

// Drives one transaction file through 2500 random steps and keeps a copy of every live record in
// model, keyed by record number. Each step changes the file through the engine and then the map,
// using the record bytes the engine holds after the call. CheckAgainstModel then derives the
// header fields and the order of each key from the map alone and compares them with the file. The
// generator has a fixed seed, so a failure comes back at the same step as long as the order of the
// draws is unchanged.
class ModelTest : public EngineTest {
 protected:
  ModelTest() : tran(kZephTran), tra(tran.record()) { EXPECT_EQ(engine.CREATE(tran), 0); }

  void RandomRecord() {
    // The small ranges make equal key values common, which tests the order among duplicates.
    static const char* accounts[] = {"1001", "1002", "savings", "SAVINGS2", "9"};
    tra.ACCOUNT_NO = accounts[rng() % 5];
    tra.DATE = static_cast<int32_t>(70000 + rng() % 40);
    tra.DEP_WITH = rng() % 2 ? "D" : "W";
    tra.CHECK_NO = rng() % 3 == 0 ? std::string() : std::to_string(rng() % 50);
    tra.CANCEL = rng() % 2 ? "Y" : "N";
    tra.PAYEE_NO = static_cast<int32_t>(rng() % 6);
    tra.AMOUNT = static_cast<double>(rng() % 100000) / 100.0;
    tra.ACCNT_NO = static_cast<int32_t>(rng() % 4);
    tra.COMMENT = "step " + std::to_string(step);
  }

  // The model must not be empty, since the draw is taken modulo its size.
  uint32_t PickLive() {
    auto it = model.begin();
    std::advance(it, static_cast<long>(rng() % model.size()));
    return it->first;
  }

  void CheckAgainstModel() {
    DataFileHeader h = DataFileHeader::Decode(fs.Contents("ZEPHTRAN.DAT").data());
    ASSERT_EQ(h.record_count - h.deleted_count, model.size());
    // The map is sorted by record number, so its two ends are the first and last live records.
    ASSERT_EQ(h.first_live, model.empty() ? 0u : model.begin()->first);
    ASSERT_EQ(h.last_live, model.empty() ? 0u : model.rbegin()->first);
    for (int k = 1; k <= 3; ++k) {
      const KeyDecl& kd = kZephTran.keys[k - 1u];
      std::vector<std::pair<KeyValue, uint32_t>> expected;
      for (const auto& [n, r] : model)
        if (!IsNullKey(kZephTran, kd, r.data())) expected.push_back({BuildKeyValue(kZephTran, kd, r.data()), n});
      // Pairs sort by key value and then by record number, so entries with equal keys are expected
      // in record order.
      std::sort(expected.begin(), expected.end());
      std::vector<std::pair<KeyValue, uint32_t>> got;
      engine.SET(tran.key(k));
      for (;;) {
        engine.NEXT(tran);
        if (engine.ERRORCODE() != 0) break;
        uint32_t n = static_cast<uint32_t>(engine.POINTER(tran));
        // For a number the model lacks, model[n] makes an empty record, which cannot equal 68
        // bytes, so the check fails.
        ASSERT_EQ(Record(tran.record(), tran.record() + 68), model[n]) << "record " << n;
        got.push_back({BuildKeyValue(kZephTran, kd, tran.record()), n});
      }
      ASSERT_EQ(got, expected) << "key " << k << " at step " << step;
      ASSERT_EQ(static_cast<size_t>(engine.RECORDS(tran.key(k))), expected.size());
    }
  }

  DataFile tran;
  TraRecord tra;
  std::mt19937 rng{20261223};
  std::map<uint32_t, Record> model;
  int step = 0;
};

TEST_F(ModelTest, RandomAddPutDeleteAgreeWithTheModel) {
  for (step = 0; step < 2500; ++step) {
    // Below 20 live records every step adds; above that, five in ten add, three change and two
    // delete.
    const unsigned op = model.size() < 20 ? 0 : rng() % 10;
    if (op < 5) {
      RandomRecord();
      engine.ADD(tran);
      ASSERT_EQ(engine.ERRORCODE(), 0);
      model[static_cast<uint32_t>(engine.POINTER(tran))] = Record(tran.record(), tran.record() + 68);
    } else if (op < 8) {
      uint32_t n = PickLive();
      engine.GET(tran, static_cast<int32_t>(n));
      ASSERT_EQ(engine.ERRORCODE(), 0);
      if (rng() % 2) RandomRecord();  // every field may change
      else tra.COMMENT = "changed at " + std::to_string(step);  // no key changes
      engine.PUT(tran);
      ASSERT_EQ(engine.ERRORCODE(), 0);
      model[n] = Record(tran.record(), tran.record() + 68);
    } else {
      uint32_t n = PickLive();
      engine.GET(tran, static_cast<int32_t>(n));
      engine.DELETE(tran);
      ASSERT_EQ(engine.ERRORCODE(), 0);
      model.erase(n);
    }
    // A long run of deletions now and then empties most of the file.
    if (step % 700 == 699)
      while (model.size() > 3) {
        engine.GET(tran, static_cast<int32_t>(PickLive()));
        // PickLive's choice is not kept, so POINTER has to supply the number while the record is
        // still current.
        model.erase(static_cast<uint32_t>(engine.POINTER(tran)));
        engine.DELETE(tran);
      }
    // An ASSERT inside the helper only returns from it; this wrapper ends the test at the failing
    // step.
    ASSERT_NO_FATAL_FAILURE(CheckAgainstModel());
    if (step % 250 == 0) {
      std::ostringstream out;
      ASSERT_EQ(CheckDirectory(fs, "/data", out), 0) << out.str();
    }
  }
  // The last check in the loop is at step 2250, so the final state needs its own.
  std::ostringstream out;
  EXPECT_EQ(CheckDirectory(fs, "/data", out), 0) << out.str();
}

}  // namespace
}  // namespace bramble
