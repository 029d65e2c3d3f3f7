/*
 * Runs CheckDirectory over data and key files held in memory, sound or damaged in a known way, and
 * compares its exit code and report. A Fixture keeps records, deleted chain and key entries as a
 * model, which Write turns into file bytes; a test then changes the model and writes again, or
 * patches the bytes. Code 0 means sound, 1 findings, 2 a check that could not be carried out.
 * Later tests grow the fixture so that a small sort memory forces temporary files, and compare
 * such runs with runs kept in memory.
 */
#include "tools/db_check.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>
#include <functional>
#include <map>
#include <sstream>

#include "data/checkbook_files.h"
#include "platform/fake_file_system.h"
#include "tools/db_dump.h"
#include "tools/tests/file_writer.h"

namespace bramble::dbtools {
namespace {

using fixture::EntriesOf;
using fixture::EntryAt;
using fixture::FixtureRecord;
using fixture::KeyImage;
using fixture::KeyOf;
using fixture::NodeAt;
using fixture::PutLe16;
using fixture::PutLe32;
using fixture::TreeShape;

// Builds the record for slot i, with fields that repeat at different periods so that many records
// share parts of their keys. Record 10, for instance, has account 1001, date 72749, "D", no check
// number, payee 4 and amount 12.5.
FixtureRecord Transaction(int i) {
  FixtureRecord r{std::vector<uint8_t>(kZephTran.record_length, ' ')};
  // The TraRecord works on the bytes of r, so the assignments below fill the record that is
  // returned.
  TraRecord t(r.bytes.data());
  t.ACCOUNT_NO = i % 3 == 0 ? "ab-7" : "1001";  // lower case: the keys fold it
  t.DATE = 72747 + i % 4;
  t.DEP_WITH = i % 5 == 0 ? "D" : "W";
  // Every fifth record keeps the spaces it was filled with, which is a blank check number.
  if (i % 5 != 0) t.CHECK_NO = std::to_string(100 + i % 7);
  t.CANCEL = i % 2 ? "Y" : "N";
  t.PAYEE_NO = i % 6;
  t.AMOUNT = i * 1.25;
  t.ACCNT_NO = i % 4;
  t.COMMENT = "entry " + std::to_string(i);
  return r;
}

// ZEPHTRAN.DAT with 45 slots (7, 20 and 33 deleted; the last one blank,
// so no key holds it) and its three key files, each two levels deep.
struct Fixture {
  FakeFileSystem fs;
  std::vector<FixtureRecord> records;
  // Slot numbers from the head of the chain to its end, counted from 1. The order matters: each
  // slot's link is written from it, and tests patch the link of 20 as the last one.
  std::vector<uint32_t> chain = {33, 7, 20};
  std::vector<std::vector<KeyPair>> entries;
  // Shape of the key trees. It takes effect at the next Write, like any change to the records,
  // chain or entries.
  TreeShape shape;
  // The key files as last written, with the node numbers of each level from the root down. Patches
  // use them to find the bytes they damage.
  std::vector<KeyImage> keys;
  std::string dat = "ZEPHTRAN.DAT";
  std::string key_stem = "ZEPHTRAN.K0";

  // Fills the model but writes no file; a test has to call Write before it checks or patches
  // anything.
  Fixture() {
    for (int i = 1; i <= 44; ++i) records.push_back(Transaction(i));
    records.push_back({std::vector<uint8_t>(kZephTran.record_length, ' ')});
    // Spaces in the bytes of a number are not zero, so the date and payee have to be cleared for
    // this record to count as blank in the keys.
    TraRecord(records.back().bytes.data()).DATE = 0;
    TraRecord(records.back().bytes.data()).PAYEE_NO = 0;
    // The flags must be set before the entries are made, since a deleted record has no entry. That
    // leaves 45 - 3 - 1 = 41 entries in each key.
    for (uint32_t n : chain) records[n - 1].deleted = true;
    for (size_t k = 0; k < 3; ++k) entries.push_back(EntriesOf(KeyOf(kZephTran, k), records));
  }

  // Writes the data file and its keys from the model, replacing whatever bytes a test had patched.
  // After a change to the model it must run again, or the files and the images in keys stay as
  // they were.
  void Write() {
    fs.SetContents(dat, fixture::WriteDataFile(kZephTran, records, chain));
    // Without this a second Write would append its images behind the old ones, and keys[k] below
    // would put the old bytes back into the files.
    keys.clear();
    for (size_t k = 0; k < 3; ++k) {
      keys.push_back(fixture::WriteKeyFile(KeyOf(kZephTran, k), entries[k], shape));
      fs.SetContents(key_stem + std::to_string(k + 1), keys[k].bytes);
    }
  }

  // Names without a directory land in /data, which is why the check is pointed there.
  int Check(std::string* output) {
    std::ostringstream out;
    const int code = CheckDirectory(fs, "/data", out);
    *output = out.str();
    return code;
  }
};

// The full report for a sound fixture. It is compared as a whole, so an extra line fails a test as
// much as a missing one.
const std::string kAllOk = "ZEPHTRAN.DAT ok\nZEPHTRAN.K01 ok\nZEPHTRAN.K02 ok\nZEPHTRAN.K03 ok\n";

TEST(CheckDirectoryTest, SoundFilesOfEveryShapePass) {
  struct Case {
    const char* name;
    std::function<void(Fixture&)> setup;
    std::string output;
  };
  const Case cases[] = {
      {"packed, two levels", [](Fixture& f) { ASSERT_EQ(f.keys[0].levels.size(), 2u); }, kAllOk},
      {"half-full nodes, unlinked zero pages, three levels",
       [](Fixture& f) {
         // The shape only changes the files once they are written again; the assertion makes sure
         // that the tree really gained its third level.
         f.shape = {5, 3};
         f.Write();
         ASSERT_EQ(f.keys[0].levels.size(), 3u);
       },
       kAllOk},
      {"every record deleted",
       [](Fixture& f) {
         f.chain.clear();
         for (uint32_t n = 1; n <= f.records.size(); ++n) {
           f.records[n - 1].deleted = true;
           // Inserting at the front makes the chain run from slot 45 down to slot 1, with the slot
           // deleted last at its head.
           f.chain.insert(f.chain.begin(), n);
         }
         for (auto& e : f.entries) e.clear();
         f.Write();
       },
       kAllOk},
      {"freshly created",
       [](Fixture& f) {
         f.records.clear();
         f.chain.clear();
         for (auto& e : f.entries) e.clear();
         f.Write();
         // A key file with no entries is still two pages of 512 bytes: the header and one empty
         // node.
         ASSERT_EQ(f.keys[0].bytes.size(), 1024u);
       },
       kAllOk},
      {"names in lower case",
       [](Fixture& f) {
         // Write is about to make the files under new names, so the old ones go first; otherwise
         // the directory could hold both sets.
         for (const char* name : {"ZEPHTRAN.DAT", "ZEPHTRAN.K01", "ZEPHTRAN.K02", "ZEPHTRAN.K03"})
           ASSERT_EQ(f.fs.Delete(name), 0);
         f.dat = "zephtran.dat";
         f.key_stem = "zephtran.k0";
         f.Write();
       },
       "zephtran.dat ok\nzephtran.k01 ok\nzephtran.k02 ok\nzephtran.k03 ok\n"},
      {"a file of another program with its own descriptors",
       [](Fixture& f) {
         // The four fields fill the 15 bytes without a gap: 4 + 8 + 1 + 2. No declaration of the
         // program covers this file, so it can only be judged by the descriptors it carries.
         const FileDecl other{"OTHER.DAT", "OTHER", "OTH", 15, 0, true,
                              {{"OTH:WHEN", type_code::kLong, 0, 4},
                               {"OTH:RATE", type_code::kReal, 4, 8},
                               {"OTH:FLAG", type_code::kByte, 12, 1},
                               {"OTH:CODE", type_code::kShort, 13, 2}},
                              {{"OTH:RATE_KEY", key_flag::kNulls, {2, 1}}}};
         std::vector<FixtureRecord> records;
         for (int i = 0; i < 30; ++i) {
           FixtureRecord r{std::vector<uint8_t>(15, 0)};
           // Rates run from -3.5 to 2.5 and repeat every seven records, so the key has negative
           // numbers to put in order and several records for one rate.
           const double rate = (i % 7) - 3.5;
           std::memcpy(&r.bytes[4], &rate, 8);
           r.bytes[0] = static_cast<uint8_t>(i);
           records.push_back(r);
         }
         const KeyDesc key = KeyOf(other, 0);
         f.fs.SetContents("OTHER.DAT", fixture::WriteDataFile(other, records, {}));
         f.fs.SetContents("OTHER.K01", fixture::WriteKeyFile(key, EntriesOf(key, records)).bytes);
       },
       "OTHER.DAT ok\nOTHER.K01 ok\n" + kAllOk},
      {"settings file with descriptors of its own",
       [](Fixture& f) {
         FileDecl def = kZephDef;
         // One field over all 48 bytes, unlike the declared ones. The settings file may differ in
         // its descriptors, while ZEPHTRAN.DAT with a changed field name is reported in the test
         // below.
         def.fields = {{"ANY:THING", type_code::kString, 0, 48}};
         f.fs.SetContents("ZEPHDEF.DAT", fixture::WriteDataFile(def, {{std::vector<uint8_t>(48, 'x')}}, {}));
       },
       "ZEPHDEF.DAT ok\n" + kAllOk},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    Fixture f;
    f.Write();
    // A failed ASSERT inside the setup only leaves the setup; the check below still runs.
    c.setup(f);
    std::string output;
    EXPECT_EQ(f.Check(&output), 0) << output;
    EXPECT_EQ(output, c.output);
  }
}

TEST(CheckDirectoryTest, ReportsEachCorruption) {
  const KeyDesc k1 = KeyOf(kZephTran, 0);
  struct Case {
    const char* name;
    std::function<void(Fixture&)> corrupt;
    const char* report;
  };
  // Wraps a patch of the data file's bytes. The model in the fixture is left alone, so the damage
  // is lost if Write runs afterwards.
  auto dat = [](std::function<void(std::vector<uint8_t>&, Fixture&)> patch) {
    return [patch](Fixture& f) {
      std::vector<uint8_t> b = f.fs.Contents("ZEPHTRAN.DAT");
      patch(b, f);
      f.fs.SetContents("ZEPHTRAN.DAT", b);
    };
  };
  // The same for key file k, counted from 0 while the file names count from 1. It starts from the
  // image of the last Write, and the patch gets that image to look up node numbers.
  auto key = [](size_t k, std::function<void(std::vector<uint8_t>&, const KeyImage&)> patch) {
    return [k, patch](Fixture& f) {
      std::vector<uint8_t> b = f.keys[k].bytes;
      patch(b, f.keys[k]);
      f.fs.SetContents("ZEPHTRAN.K0" + std::to_string(k + 1), b);
    };
  };
  // Where the first slot begins: an 85-byte header, nine field descriptors of 27 bytes, and three
  // key descriptors of 37, 43 and 43 bytes, 451 in all. With 45 slots of 73 bytes the file has
  // 3736 bytes.
  const uint32_t data_offset = 85 + 9 * 27 + (19 + 18) + (19 + 24) + (19 + 24);
  // A slot starts with its status byte, and the link to the next deleted slot follows at +1. Slot
  // 20 begins at 451 + 19 * 73 = 1838, so its link is at 1839.
  auto slot = [data_offset](uint32_t n) { return data_offset + (n - 1) * 73; };
  // Node n of a key file lies at n * 512, after the header page. It has a count byte, the next,
  // previous and parent links at 1, 5 and 9, and entries from 13 on. K01 fits 22 entries of 22
  // bytes, so its 41 entries take leaves 1 and 2 under root 3. K03 with entries of 24 bytes needs
  // three leaves, and its root is node 4.
  const Case cases[] = {
      {"record count against the file size", dat([](auto& b, auto&) { PutLe32(b, 5, 46); }),
       "ZEPHTRAN.DAT: file size 3736 does not match"},
      {"cycle in the deleted chain", dat([&](auto& b, auto&) { PutLe32(b, slot(20) + 1, 33); }),
       "ZEPHTRAN.DAT: deleted chain runs in a cycle at record 33"},
      {"deleted count against the chain", dat([](auto& b, auto&) { PutLe32(b, 9, 2); }),
       "ZEPHTRAN.DAT: deleted chain holds 3 slots, the deleted count is 2"},
      {"deleted slot off the chain", dat([&](auto& b, auto&) { b[slot(10)] = 0x10; }),
       "ZEPHTRAN.DAT: deleted record 10 is not on the deleted chain"},
      {"live slot on the chain", dat([&](auto& b, auto&) { PutLe32(b, slot(20) + 1, 11); }),
       "ZEPHTRAN.DAT: record 11 is on the deleted chain but not deleted"},
      {"first live record", dat([](auto& b, auto&) { PutLe32(b, 29, 2); }),
       "ZEPHTRAN.DAT: first live record is 2, expected 1"},
      {"last live record", dat([](auto& b, auto&) { PutLe32(b, 25, 44); }),
       "ZEPHTRAN.DAT: last live record is 44, expected 45"},
      {"descriptor against the declaration", dat([](auto& b, auto&) { b[85 + 1 + 13] = 'X'; }),
       "ZEPHTRAN.DAT: field 1 (TRA:ACCOUNT_NO): descriptor names it \"TRA:ACCOUNT_NX\""},
      {"key entry missing",
       [](Fixture& f) {
         // The entry is taken out of the model, not the bytes, so the tree and its counts agree
         // with each other and only the comparison with the records can find it missing.
         f.entries[0].erase(f.entries[0].begin() + 5);
         f.Write();
       },
       "ZEPHTRAN.K01: entry missing: record"},
      {"key entry extra",
       [](Fixture& f) {
         // A copy of a real entry, pointed at deleted record 7. Sorting it into place keeps the
         // tree in order, so that the entry itself is what gets reported.
         KeyPair extra = f.entries[1][3];
         extra.record = 7;
         f.entries[1].push_back(extra);
         std::sort(f.entries[1].begin(), f.entries[1].end());
         f.Write();
       },
       "ZEPHTRAN.K02: entry matches no live record: record 7"},
      {"inner key not the greatest below",
       key(0, [&](auto& b, const KeyImage& img) { EntryAt(b, img.levels[0][0], 0, k1)[4] = '0'; }),
       "ZEPHTRAN.K01: inner key \"0001"},
      {"broken sibling link", key(0, [](auto& b, const KeyImage& img) { PutLe32(b, img.levels[1][1] * 512 + 5, 0); }),
       "ZEPHTRAN.K01: node 2: previous link is 0, expected 1"},
      {"wrong parent field", key(2, [](auto& b, const KeyImage& img) { PutLe32(b, img.levels[1][0] * 512 + 9, 2); }),
       "ZEPHTRAN.K03: node 1: parent field is 2, expected 4"},
      {"entries out of order",
       key(0,
           [&](auto& b, const KeyImage& img) {
             // Swaps the fourth and fifth entries of the first leaf, 22 bytes each. The report
             // counts from 1 and names the later of the two, entry 5.
             uint8_t* a = EntryAt(b, img.levels[1][0], 3, k1);
             std::swap_ranges(a, a + 22, a + 22);
           }),
       "ZEPHTRAN.K01: entries out of order at node 1 entry 5"},
      {"count above the capacity", key(0, [](auto& b, const KeyImage& img) { NodeAt(b, img.levels[1][0])[0] = 23; }),
       "ZEPHTRAN.K01: node 1 holds 23 entries, above the capacity 22"},
      {"bytes after the entries", key(0, [](auto& b, const KeyImage& img) { NodeAt(b, img.levels[1].back())[500] = 1; }),
       "ZEPHTRAN.K01: node 2: the bytes after its entries are not zero"},
      {"entry size in the header", key(0, [](auto& b, auto&) { PutLe16(b, 31, 23); }),
       "ZEPHTRAN.K01: entry size is 23, the key length 18 + 4 is 22"},
      {"entry count in the header", key(1, [](auto& b, auto&) { PutLe32(b, 4, 40); }),
       "ZEPHTRAN.K02: entry count is 40, the leaves hold 41"},
      {"missing key file", [](Fixture& f) { ASSERT_EQ(f.fs.Delete("ZEPHTRAN.K02"), 0); },
       "ZEPHTRAN.K02: missing"},
      {"truncated key file", key(2, [](auto& b, auto&) { b.resize(1124); }),
       "ZEPHTRAN.K03: truncated: 1124 bytes, 4 nodes need 2560"},
      {"child node out of range", key(1, [](auto& b, const KeyImage& img) { PutLe32(b, img.levels[0][0] * 512 + 13 + 23, 999); }),
       "ZEPHTRAN.K02: node 999 (child of node 3) is out of range: the node count is 3"},
      {"root out of range", key(0, [](auto& b, auto&) { PutLe32(b, 0, 0x7FFFFFFF); }),
       "ZEPHTRAN.K01: node 2147483647 (root) is out of range"},
      {"child reached twice", key(0, [](auto& b, const KeyImage& img) { PutLe32(b, img.levels[0][0] * 512 + 13 + 22, 1); }),
       "ZEPHTRAN.K01: node 1 (child of node 3) is reached twice"},
      {"reserved header field at 83", dat([](auto& b, auto&) { PutLe16(b, 83, 1); }),
       "ZEPHTRAN.DAT: header bytes 83 and 84 are not zero"},
      {"change time past midnight", dat([](auto& b, auto&) { PutLe32(b, 75, 8640001); }),
       "ZEPHTRAN.DAT: change time 8640001 is no time of day"},
      {"change time 0", dat([](auto& b, auto&) { PutLe32(b, 75, 0); }), "ZEPHTRAN.DAT: change time 0 is no time of day"},
      {"bytes after the last key node", key(1, [](auto& b, auto&) { b.resize(b.size() + 512); }),
       "ZEPHTRAN.K02: 512 bytes after the last node (the node count is 3)"},
      {"a data file's name taken by a directory",
       [](Fixture& f) {
         // The file has to go first, so that the directory can take over its name.
         ASSERT_EQ(f.fs.Delete("ZEPHTRAN.DAT"), 0);
         f.fs.AddDirectory("/data/ZEPHTRAN.DAT");
       },
       "ZEPHTRAN.DAT: is a directory, not a data file"},
      {"leaf chain in a cycle", key(0, [](auto& b, const KeyImage& img) { PutLe32(b, img.levels[1][1] * 512 + 1, 1); }),
       "ZEPHTRAN.K01: node 2 is last on its level but links to next node 1"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    Fixture f;
    // The patches work on written bytes, so the files must exist before the damage is done.
    f.Write();
    c.corrupt(f);
    std::string output;
    EXPECT_EQ(f.Check(&output), 1) << output;
    // Only part of the report is looked for, because one damaged byte may lead to further
    // findings.
    EXPECT_NE(output.find(c.report), std::string::npos) << output;
  }
}

TEST(CheckDirectoryTest, ChecksTheSettingsFileAgainstWhatTheProgramNeeds) {
  Fixture f;
  f.Write();
  FileDecl def = kZephDef;
  // A slot is its record plus 5 bytes, so 50 gives the 55 reported, against 48 + 5 = 53 declared.
  def.record_length = 50;
  def.attributes = 0;
  f.fs.SetContents("ZEPHDEF.DAT", fixture::WriteDataFile(def, {}, {}));
  std::string output;
  EXPECT_EQ(f.Check(&output), 1);
  EXPECT_NE(output.find("ZEPHDEF.DAT: slot length 55, declared 53"), std::string::npos) << output;
  EXPECT_NE(output.find("ZEPHDEF.DAT: attributes 0x00 do not match"), std::string::npos) << output;
}

TEST(CheckDirectoryTest, ReportsTheSettingsFilesPictureAndArrayCounts) {
  // The two counts are 2-byte fields at 15 and 17. Each gets a fresh fixture, so that one finding
  // cannot hide that the other is not made.
  for (size_t at : {15u, 17u}) {
    Fixture f;
    f.Write();
    std::vector<uint8_t> def = fixture::WriteDataFile(kZephDef, {{std::vector<uint8_t>(48, 'x')}}, {});
    PutLe16(def, at, 1);
    f.fs.SetContents("ZEPHDEF.DAT", def);
    std::string output;
    EXPECT_EQ(f.Check(&output), 1);
    EXPECT_NE(output.find("ZEPHDEF.DAT: picture or array count is not 0"), std::string::npos) << output;
  }
}

TEST(CheckDirectoryTest, ReportsFilesLeftByInterruptedOperations) {
  Fixture f;
  f.Write();
  // The data and key files stay sound, yet the leftovers alone make the exit code 1. OTHER.N01 is
  // expected to bring no line; there is no OTHER.DAT in this directory. The others are listed by
  // name without regard to letter case.
  for (const char* name : {"ZEPHTEMP", "ZEPHTRAN.LOG", "ZEPHTRAN.T00", "zephtran.n02", "ZEPHTRAN.KTP", "OTHER.N01"})
    f.fs.SetContents(name, {1});
  std::string output;
  EXPECT_EQ(f.Check(&output), 1);
  EXPECT_EQ(output, kAllOk +
                        "ZEPHTEMP: the log of an interrupted update; run `bramblestock-db rollback` on the directory\n"
                        "ZEPHTRAN.KTP: the sort file of an interrupted rebuild; the next start of the program, rebuild "
                        "or pack removes it\n"
                        "ZEPHTRAN.LOG: before-images of an interrupted update; run `bramblestock-db rollback` on the "
                        "directory\n"
                        "zephtran.n02: a key file of an interrupted rebuild; the next start of the program, rebuild or "
                        "pack removes it\n"
                        "ZEPHTRAN.T00: the copy of an interrupted pack; the next start of the program, rebuild or pack "
                        "removes it\n");
}

TEST(CheckDirectoryTest, NeverWritesNorLocksOutOtherOpeners) {
  Fixture f;
  f.Write();
  // A damaged file as well, so every path of the check runs.
  std::vector<uint8_t> k = f.fs.Contents("ZEPHTRAN.K01");
  // Byte 0 holds the root, which now points at leaf 2 instead of node 3.
  PutLe32(k, 0, 2);
  PutLe32(k, 8, 99);
  f.fs.SetContents("ZEPHTRAN.K01", k);
  // Taken after the damage, so that any later difference comes from the check itself.
  std::map<std::string, std::vector<uint8_t>> before;
  for (const std::string& name : f.fs.AllFiles()) before[name] = f.fs.Contents(name);
  // The program itself holds the data file open, denying writes to others.
  std::unique_ptr<File> held;
  // While this handle is open, an opener that asks to write is refused. The check can report the
  // data file as ok only if it opens it for reading.
  ASSERT_EQ(f.fs.Open("ZEPHTRAN.DAT", Access::kReadWrite, Share::kDenyWrite, &held), 0);
  const int64_t writes = f.fs.writes();

  std::string output;
  EXPECT_EQ(f.Check(&output), 1);
  EXPECT_NE(output.find("ZEPHTRAN.DAT ok"), std::string::npos) << output;
  EXPECT_EQ(f.fs.writes(), writes);
  for (const auto& [name, bytes] : before) EXPECT_EQ(f.fs.Contents(name), bytes) << name;
  // Together with the comparison by name above, an equal count means that no file was added or
  // left behind.
  EXPECT_EQ(f.fs.AllFiles().size(), before.size());
}

// Damage at random places must give reports, never a crash or a read out
// of bounds (the sanitizer build runs this too).
TEST(CheckDirectoryTest, SurvivesRandomDamage) {
  // A fixed seed makes every run damage the same bytes, so a failing round can be repeated.
  uint32_t seed = 12345;
  auto next = [&seed] { return seed = seed * 1103515245u + 12345u; };
  for (int round = 0; round < 300; ++round) {
    Fixture f;
    f.shape = {round % 2 ? 0u : 4u, 0};
    f.Write();
    for (const std::string& name : f.fs.AllFiles()) {
      std::vector<uint8_t> b = f.fs.Contents(name);
      for (int hits = next() % 6; hits > 0; --hits) {
        // In the data file the hits fall within the first 651 bytes, that is the header, the
        // descriptors and the first 200 bytes of slots, where a wrong byte affects how the rest is
        // read. In key files they can fall anywhere.
        const size_t at = next() % (name.ends_with(".DAT") ? 451 + 200 : b.size());
        b[at % b.size()] = static_cast<uint8_t>(next() >> 24);
      }
      // About one file in ten is also cut, to any length from nothing to its full size.
      if (next() % 10 == 0) b.resize(next() % (b.size() + 1));
      f.fs.SetContents(name, b);
    }
    std::string output;
    const int code = f.Check(&output);
    // Code 0 is allowed because a round may hit nothing, or only bytes that no rule covers.
    EXPECT_TRUE(code == 0 || code == 1) << output;
    std::ostringstream dump;
    // The dump reads the same damaged files, in record order and by key. Its result does not
    // matter here, only that it returns.
    DumpFile(f.fs, "ZEPHTRAN.DAT", "", dump);
    DumpFile(f.fs, "ZEPHTRAN.DAT", "TRA:PAYEE_KEY", dump);
  }
}

TEST(CheckDirectoryTest, RefusesBadArgumentsAndADirectoryTheProgramCannotStartIn) {
  FakeFileSystem fs;
  std::ostringstream out;
  // Bad arguments give 2, while a directory that was looked at and found lacking gives 1, as
  // below.
  EXPECT_EQ(RunCheckCommand(fs, {}, out), 2);
  EXPECT_EQ(RunCheckCommand(fs, {"/nowhere"}, out), 2);
  EXPECT_EQ(out.str(), "usage: bramblestock-db check DIR\ncheck: /nowhere is not a directory\n");
  std::ostringstream empty;
  EXPECT_EQ(RunCheckCommand(fs, {"/data"}, empty), 1);
  EXPECT_EQ(empty.str(),
            "no data files in /data\n"
            "/data/ZEPHDEF.DAT is missing: the program cannot start here; make it with\n"
            "  bramblestock-db settings /data --title TEXT\n");
}

TEST(CheckDirectoryTest, AFileThatCannotBeReadIsReportedWithTheSystemsReason) {
  Fixture fx;
  fx.Write();
  // Makes the very first read fail. The check counts that as a finding about the file and returns
  // 1, unlike a failure of its own temporary files, which returns 2.
  fx.fs.FailNthRead(1, dos::kUnknownError);
  std::ostringstream out;
  EXPECT_EQ(CheckDirectory(fx.fs, "/data", out), 1);
  EXPECT_NE(out.str().find("ZEPHTRAN.DAT: cannot be read (input/output error)"), std::string::npos) << out.str();
}

// The options of a check whose sorts spill to temporary files in /scratch
// after `memory` bytes (a pair of the transaction keys takes 24).
CheckOptions Spilling(size_t memory) {
  // With 64 bytes, two pairs of 24 fit and a third does not, so even a short key is sorted in many
  // runs.
  CheckOptions options;
  options.sort_memory = memory;
  options.temp_dir = "/scratch";
  return options;
}

// The fixture with transactions up to n, every ninth of the new ones
// deleted, so that sorts make many runs and the deleted chain is long.
void Grow(Fixture& f, int n) {
  // Starts behind the slots already there, which is 46 for a new fixture. Grow(f, 99) deletes 54,
  // 63, 72, 81, 90 and 99 and adds them to the end of the chain in that order.
  for (int i = static_cast<int>(f.records.size()) + 1; i <= n; ++i) {
    f.records.push_back(Transaction(i));
    if (i % 9 == 0) {
      f.records.back().deleted = true;
      f.chain.push_back(static_cast<uint32_t>(i));
    }
  }
  // Entries are made anew from the records, so changes a test made to them earlier are lost.
  // Damage belongs after Grow.
  for (size_t k = 0; k < 3; ++k) f.entries[k] = EntriesOf(KeyOf(kZephTran, k), f.records);
  f.Write();
}

struct CheckRun {
  int code;
  std::string output;
  int64_t writes;  // to temporary files: check writes nothing else
};

CheckRun CheckWith(Fixture& f, const CheckOptions& options) {
  std::ostringstream out;
  // The file system's counter also holds the writes that built the fixture, so only the difference
  // belongs to this run.
  const int64_t writes = f.fs.writes();
  const int code = CheckDirectory(f.fs, "/data", options, out);
  return {code, out.str(), f.fs.writes() - writes};
}

constexpr uint32_t kDataOffset = 451;  // of ZEPHTRAN.DAT
// The same sum as slot() in the corruption test: slot 99 begins at 451 + 98 * 73 = 7605. The
// constant holds only for the descriptors of kZephTran.
uint32_t SlotAt(uint32_t n) { return kDataOffset + (n - 1) * 73; }

TEST(CheckDirectoryTest, FindsTheSameWhenItsSortsSpillToTemporaryFiles) {
  struct Case {
    const char* name;
    std::function<void(Fixture&)> damage;
  };
  auto dat = [](std::function<void(std::vector<uint8_t>&)> patch) {
    return [patch](Fixture& f) {
      std::vector<uint8_t> b = f.fs.Contents("ZEPHTRAN.DAT");
      patch(b);
      f.fs.SetContents("ZEPHTRAN.DAT", b);
    };
  };
  auto key = [](size_t k, std::function<void(std::vector<uint8_t>&, const KeyImage&)> patch) {
    return [k, patch](Fixture& f) {
      std::vector<uint8_t> b = f.keys[k].bytes;
      patch(b, f.keys[k]);
      f.fs.SetContents("ZEPHTRAN.K0" + std::to_string(k + 1), b);
    };
  };
  const KeyDesc k1 = KeyOf(kZephTran, 0);
  const Case cases[] = {
      {"sound", [](Fixture&) {}},
      {"two entries of a leaf swapped",
       key(0, [&](auto& b, const KeyImage& img) {
         uint8_t* a = EntryAt(b, img.levels.back()[3], 2, k1);
         std::swap_ranges(a, a + 22, a + 22);
       })},
      {"entries of other records, more than are listed",
       [](Fixture& f) {
         // Moving every fourth entry to a record that does not exist gives two findings each, the
         // entry without a record and the record without its entry. That goes well past the fifty
         // a file may list.
         for (size_t i = 0; i < f.entries[1].size(); i += 4) f.entries[1][i].record += 1000;
         std::sort(f.entries[1].begin(), f.entries[1].end());
         f.Write();
       }},
      {"a subtree out of range", key(2, [](auto& b, const KeyImage& img) { PutLe32(b, img.levels[0][0] * 512 + 13 + 24, 999); })},
      {"a leaf reached twice", key(0, [](auto& b, const KeyImage& img) { PutLe32(b, img.levels[0][0] * 512 + 13 + 22, img.levels[1][0]); })},
      {"deleted chain in a cycle", dat([](auto& b) { PutLe32(b, SlotAt(99) + 1, 20); })},
      {"deleted chain through a live record", dat([](auto& b) { PutLe32(b, SlotAt(99) + 1, 100); })},
      {"deleted slots off the chain", dat([](auto& b) {
         b[SlotAt(10)] = 0x10;
         b[SlotAt(300)] = 0x10;
       })},
      {"a key component outside the record", dat([](auto& b) { fixture::PutLe16(b, 85 + 9 * 27 + 19 + 3, 200); })},
      {"a cut data file", dat([](auto& b) { b.resize(SlotAt(250) + 30); })},
  };
  for (const Case& c : cases) {
    // 64 bytes make a great many tiny runs and 2000 fewer, longer ones, so merging is tried with
    // both.
    for (size_t memory : {64u, 2000u}) {
      SCOPED_TRACE(std::string(c.name) + ", runs of " + std::to_string(memory) + " bytes");
      Fixture f;
      f.fs.AddDirectory("/scratch");
      Grow(f, 400);
      c.damage(f);
      const auto before = f.fs.AllFiles();
      // 16 MiB hold all pairs of 400 records, so this run stays in memory and serves as the
      // measure for the other.
      const CheckRun whole = CheckWith(f, Spilling(size_t{1} << 24));
      const CheckRun spilled = CheckWith(f, Spilling(memory));
      EXPECT_EQ(whole.writes, 0);
      // Without this the comparison could pass with both runs sorting in memory, and would prove
      // nothing about the temporary files.
      EXPECT_GT(spilled.writes, 0);
      EXPECT_EQ(spilled.code, whole.code);
      EXPECT_EQ(spilled.output, whole.output);
      EXPECT_EQ(f.fs.AllFiles(), before);
    }
  }
  // Damage anywhere, as in the test above that survives it.
  uint32_t seed = 4242;
  auto next = [&seed] { return seed = seed * 1103515245u + 12345u; };
  for (int round = 0; round < 60; ++round) {
    Fixture f;
    f.fs.AddDirectory("/scratch");
    // Alternates packed and thinly filled trees, with the second shape value set in every third
    // round.
    f.shape = {round % 2 ? 0u : 5u, round % 3 ? 0u : 4u};
    Grow(f, 150);
    for (const std::string& name : f.fs.AllFiles()) {
      std::vector<uint8_t> b = f.fs.Contents(name);
      for (int hits = next() % 6; hits > 0; --hits) b[next() % b.size()] = static_cast<uint8_t>(next() >> 24);
      f.fs.SetContents(name, b);
    }
    const CheckRun whole = CheckWith(f, Spilling(size_t{1} << 24));
    const CheckRun spilled = CheckWith(f, Spilling(64));
    // Whatever the damage, the size of the sort memory must not change a single line of the
    // report.
    EXPECT_EQ(spilled.output, whole.output) << "round " << round;
  }
}

// A file's findings beyond the fifty listed are counted, whichever part of
// the check found them.
TEST(CheckDirectoryTest, CountsTheFindingsBeyondThoseListed) {
  Fixture f;
  f.fs.AddDirectory("/scratch");
  Grow(f, 400);
  // Counts the entries moved. With 400 records there are 357 entries in the key, so 90 are moved,
  // giving 180 findings, of which 130 go unlisted.
  size_t moved = 0;
  for (size_t i = 0; i < f.entries[1].size(); i += 4, ++moved) f.entries[1][i].record += 1000;
  std::sort(f.entries[1].begin(), f.entries[1].end());
  f.Write();
  std::vector<uint8_t> b = f.fs.Contents("ZEPHTRAN.DAT");
  // The bit is added to the status, so deleted slots stay deleted and live ones live. Each of the
  // 60 slots gives one finding; with the wrong deleted count that makes 61, and 11 are left after
  // the fifty listed.
  for (uint32_t n = 1; n <= 60; ++n) b[SlotAt(n)] |= 0x80;  // unknown status bits
  PutLe32(b, 9, 99);  // the deleted count, judged after the slots
  f.fs.SetContents("ZEPHTRAN.DAT", b);
  for (size_t memory : {size_t{1} << 24, size_t{64}}) {
    const CheckRun run = CheckWith(f, Spilling(memory));
    EXPECT_NE(run.output.find("ZEPHTRAN.DAT: ... and 11 more violations\n"), std::string::npos) << run.output;
    EXPECT_NE(run.output.find("ZEPHTRAN.K02: ... and " + std::to_string(2 * moved - 50) + " more violations\n"),
              std::string::npos)
        << run.output;
  }
}

TEST(CheckDirectoryTest, NamesTheSlotWhereTheDeletedChainTurnsBack) {
  // The chain runs 33, 7, 20, then 99, 90, ..., 63, 54 (see Grow): each
  // case sends one link back.
  struct Case {
    uint32_t from, to;
    const char* report;
  };
  // The slot named is the first one the chain comes to a second time. In the last case it runs
  // down to 54 and back to 90, so 90 is named although the chain began at 33.
  const Case cases[] = {
      {33, 33, "cycle at record 33"},
      {20, 33, "cycle at record 33"},
      {20, 7, "cycle at record 7"},
      {54, 54, "cycle at record 54"},
      {54, 90, "cycle at record 90"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(std::to_string(c.from) + " -> " + std::to_string(c.to));
    Fixture f;
    f.chain = {33, 7, 20};
    f.fs.AddDirectory("/scratch");
    Grow(f, 99);
    // Grow adds the new slots in rising order; turning them round gives a chain that jumps up to
    // 99 and then runs downwards, ending at 54. It needs another Write, as Grow has already
    // written the old order.
    std::reverse(f.chain.begin() + 3, f.chain.end());
    f.Write();
    std::vector<uint8_t> b = f.fs.Contents("ZEPHTRAN.DAT");
    PutLe32(b, SlotAt(c.from) + 1, c.to);
    f.fs.SetContents("ZEPHTRAN.DAT", b);
    const CheckRun run = CheckWith(f, Spilling(64));
    EXPECT_EQ(run.code, 1);
    EXPECT_NE(run.output.find("ZEPHTRAN.DAT: deleted chain runs in a " + std::string(c.report) + "\n"),
              std::string::npos)
        << run.output;
  }
}

// Refuses new files in some directories, as a read-only one does.
class RefusingFileSystem final : public FileSystem {
 public:
  // Keeps a reference to the fake file system, which must outlive this object. Directories are
  // given as full paths without a slash at the end.
  RefusingFileSystem(FakeFileSystem& fs, std::vector<std::string> refused) : fs_(fs), refused_(std::move(refused)) {}

  int Open(const std::string& p, Access a, Share s, std::unique_ptr<File>* f) override { return fs_.Open(p, a, s, f); }
  int Create(const std::string& p, Share s, std::unique_ptr<File>* f) override {
    // A refused call does not reach the fake, so it leaves no create event there for a test to
    // count.
    return Refused(p) ? dos::kAccessDenied : fs_.Create(p, s, f);
  }
  int CreateNew(const std::string& p, Share s, std::unique_ptr<File>* f) override {
    return Refused(p) ? dos::kAccessDenied : fs_.CreateNew(p, s, f);
  }
  int Delete(const std::string& p) override { return fs_.Delete(p); }
  int Rename(const std::string& a, const std::string& b) override { return fs_.Rename(a, b); }
  bool Exists(const std::string& p) override { return fs_.Exists(p); }
  bool IsDirectory(const std::string& p) override { return fs_.IsDirectory(p); }
  std::string Resolve(const std::string& p) override { return fs_.Resolve(p); }
  std::string FullPath(const std::string& p) override { return fs_.FullPath(p); }
  int List(const std::string& d, std::vector<std::string>* n) override { return fs_.List(d, n); }
  int CommitAll(const std::vector<File*>& f, const std::vector<std::string>& d) override { return fs_.CommitAll(f, d); }
  IoError LastError() const override { return fs_.LastError(); }

 private:
  bool Refused(const std::string& path) {
    // The full path is taken first, so a bare name is judged by the directory it would land in.
    // Only the file's own directory counts: refusing /data does not refuse directories below it.
    const std::string full = fs_.FullPath(path);
    const std::string dir = full.substr(0, full.rfind('/'));
    return std::find(refused_.begin(), refused_.end(), dir) != refused_.end();
  }
  FakeFileSystem& fs_;
  std::vector<std::string> refused_;
};

TEST(CheckDirectoryTest, PutsTemporaryFilesBesideTheFilesOnlyWhereItMay) {
  struct Case {
    const char* name;
    std::vector<std::string> refused;
    const char* used;  // where the temporary files were made, "" for nowhere
    int code;
  };
  const Case cases[] = {
      {"writable directory", {}, "/data/", 0},
      {"read-only directory", {"/data"}, "/scratch/", 0},
      {"neither", {"/data", "/scratch"}, "", 2},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    Fixture f;
    f.fs.AddDirectory("/scratch");
    Grow(f, 100);
    const auto before = f.fs.AllFiles();
    RefusingFileSystem fs(f.fs, c.refused);
    // Switched on after Grow, so that writing the fixture is not among the events.
    f.fs.RecordEvents(true);
    std::ostringstream out;
    EXPECT_EQ(CheckDirectory(fs, "/data", Spilling(64), out), c.code) << out.str();
    int made = 0;
    for (const FakeFileSystem::Event& e : f.fs.events()) {
      if (e.kind != FakeFileSystem::Event::Kind::kCreate) continue;
      // Tests whether the path begins with c.used. An empty string would match any path, so the
      // check after the loop also requires that nothing was made in that case.
      EXPECT_EQ(e.path.rfind(c.used, 0), 0u) << e.path;
      ++made;
    }
    EXPECT_EQ(made > 0, *c.used != 0);
    // The files that were made must be gone again, wherever they were put.
    EXPECT_EQ(f.fs.AllFiles(), before);
    if (c.code == 0) {
      EXPECT_EQ(out.str(), kAllOk);
    } else {
      EXPECT_EQ(out.str(),
                "ZEPHTRAN.DAT: cannot be checked: no temporary file can be made in /data nor in /scratch "
                "(permission denied)\n");
    }
  }
}

// Whichever read or write fails, the check says so, and its temporary
// files are gone when it returns.
TEST(CheckDirectoryTest, RemovesItsTemporaryFilesOnEveryWayOut) {
  Fixture f;
  f.fs.AddDirectory("/scratch");
  Grow(f, 60);
  const auto before = f.fs.AllFiles();
  const int64_t reads = f.fs.reads();
  // A run without faults first, to learn how many reads and writes a check takes. The loops below
  // then fail each of them once.
  const CheckRun clean = CheckWith(f, Spilling(64));
  ASSERT_EQ(clean.output, kAllOk);
  const int64_t all_reads = f.fs.reads() - reads;
  ASSERT_GT(clean.writes, 0);
  for (int64_t n = 1; n <= all_reads; ++n) {
    // The fixture is unchanged between runs, so the n-th read falls at the same point of the check
    // as in the clean run.
    f.fs.FailNthRead(static_cast<int>(n));
    const CheckRun run = CheckWith(f, Spilling(64));
    // Cleared before anything else is done, so that a fault that was not reached cannot carry over
    // into the next round.
    f.fs.ClearFaults();
    SCOPED_TRACE("read " + std::to_string(n) + " fails:\n" + run.output);
    // Which message comes depends on what was being read: a data or key file, or a temporary file
    // of the sort. The codes differ too, so the test only asks that it is not 0.
    EXPECT_TRUE(run.output.find(": cannot be read (input/output error)\n") != std::string::npos ||
                run.output.find(": cannot be checked: ") != std::string::npos);
    EXPECT_NE(run.code, 0);
    EXPECT_EQ(f.fs.AllFiles(), before);
  }
  // The check writes nothing but temporary files, so here there is one message and one code, 2.
  // The message names /data because the files are made there when it can be written to.
  for (int64_t n = 1; n <= clean.writes; ++n) {
    f.fs.FailNthWrite(static_cast<int>(n));
    const CheckRun run = CheckWith(f, Spilling(64));
    f.fs.ClearFaults();
    SCOPED_TRACE("write " + std::to_string(n) + " fails:\n" + run.output);
    EXPECT_NE(run.output.find(": cannot be checked: a temporary file in /data could not be written or read (input/output error)\n"),
              std::string::npos);
    EXPECT_EQ(run.code, 2);
    EXPECT_EQ(f.fs.AllFiles(), before);
  }
}

}  // namespace
}  // namespace bramble::dbtools
