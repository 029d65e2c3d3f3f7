// Damaged data files and key files: every header field of every file
// kind, node fields, and cuts at each boundary. PACK and BUILD either do
// their work with every live record kept, or stop with the specified
// error before they write anything; reading a damaged key tree stops with
// 38, never reads outside a node (the sanitizer build runs this too).

#include <cstring>
#include <functional>
#include <sstream>

#include "data/checkbook_files.h"
#include "fileengine/byte_order.h"
#include "fileengine/key_node.h"
#include "fileengine/tests/crash_harness.h"
#include "fileengine/tests/engine_fixture.h"

namespace bramble {
namespace {

// A fresh run of the program over the same disk.
struct NextRun {
  NextRun(FileSystem& fs, HaltHandler* halt) : engine(fs, clock, errors, open_files) { errors.set_halt_handler(halt); }
  FakeClock clock;
  Errors errors;
  OpenFiles open_files;
  FileEngine engine;
};

// Fills every field of the record from i, so that every key gets a value
// of its own.
void Fill(DataFile& f, int i) {
  for (const FieldDecl& d : f.decl().fields) {
    Field field(d.Bind(f.record()));
    if (d.type == type_code::kString) {
      std::string text = std::to_string(1000 + i);
      if (d.width == 1) text = i % 2 ? "W" : "D";
      field = text;
    } else {
      field = Value::Long(i + 1);
    }
  }
}

std::vector<std::vector<uint8_t>> LiveRecords(FileEngine& engine, DataFile& f) {
  std::vector<std::vector<uint8_t>> out;
  engine.SET(f);
  for (engine.NEXT(f); engine.ERRORCODE() == 0; engine.NEXT(f))
    out.emplace_back(f.record(), f.record() + f.record_length());
  return out;
}

class DamageTest : public EngineTest {
 protected:
  // The five files the program creates, each with 12 records of which
  // records 3 and 8 are deleted, and three levels in ZEPHTRAN's keys.
  DamageTest() {
    for (const FileDecl* decl : CheckbookFiles()) {
      if (!(decl->attributes & file_attr::kCreate)) continue;
      DataFile f(*decl);
      EXPECT_EQ(engine.CREATE(f), 0);
      const int count = decl == &kZephTran ? 600 : 12;
      for (int i = 1; i <= count; ++i) {
        Fill(f, i);
        engine.ADD(f);
        EXPECT_EQ(engine.ERRORCODE(), 0) << decl->name;
      }
      for (int n : {3, 8}) {
        engine.GET(f, n);
        engine.DELETE(f);
      }
      engine.CLOSE(f);
    }
    image = Snapshot(fs);
  }

  DiskImage image;
};

struct HeaderCase {
  const char* field;
  size_t offset;
  size_t width;
  std::function<uint32_t(uint32_t)> damage;
  int code;  // the error PACK and BUILD stop with; 0: they do their work
};

void Put(std::vector<uint8_t>& b, size_t at, size_t width, uint32_t v) {
  for (size_t i = 0; i < width; ++i) b[at + i] = static_cast<uint8_t>(v >> (8 * i));
}
uint32_t Get(const std::vector<uint8_t>& b, size_t at, size_t width) {
  uint32_t v = 0;
  for (size_t i = 0; i < width; ++i) v |= uint32_t{b[at + i]} << (8 * i);
  return v;
}

TEST_F(DamageTest, EveryHeaderFieldOfEveryFileKind) {
  auto plus = [](uint32_t d) { return [d](uint32_t v) { return v + d; }; };
  auto set = [](uint32_t x) { return [x](uint32_t) { return x; }; };
  auto bit = [](int b) { return [b](uint32_t v) { return v ^ (1u << b); }; };
  const HeaderCase cases[] = {
      {"signature", 0, 2, bit(0), err::kInvalidDataFile},
      {"attributes: refused", 2, 2, [](uint32_t v) { return v | file_attr::kRefused; }, err::kDataFileMismatch},
      {"attributes: reuse", 2, 2, [](uint32_t v) { return v ^ file_attr::kReuse; }, err::kInvalidRecordDeclaration},
      {"attributes: create", 2, 2, [](uint32_t v) { return v ^ file_attr::kCreate; }, 0},
      {"key count", 4, 1, plus(1), err::kInvalidRecordDeclaration},
      {"record count - 1", 5, 4, plus(~0u), err::kInvalidDataFile},
      {"record count + 1", 5, 4, plus(1), err::kInvalidDataFile},
      {"record count 0", 5, 4, set(0), err::kInvalidDataFile},
      {"record count, a high bit", 5, 4, bit(20), err::kInvalidDataFile},
      {"deleted count 0", 9, 4, set(0), err::kInvalidDataFile},
      {"deleted count + 1", 9, 4, plus(1), err::kInvalidDataFile},
      {"field count", 13, 2, plus(1), err::kInvalidDataFile},
      {"picture count", 15, 2, plus(1), err::kInvalidDataFile},
      {"array count", 17, 2, plus(1), err::kInvalidDataFile},
      {"slot length", 19, 2, plus(1), err::kInvalidRecordDeclaration},
      {"data offset + 1", 21, 4, plus(1), err::kInvalidDataFile},
      {"data offset - 1", 21, 4, plus(~0u), err::kInvalidDataFile},
      {"last live record", 25, 4, plus(~0u), err::kInvalidDataFile},
      {"first live record", 29, 4, plus(1), err::kInvalidDataFile},
      {"free chain head", 33, 4, set(5), 0},
      {"record name", 37, 4, set(0x41414141), 0},
      {"memo name", 49, 4, set(0x41414141), 0},
      {"file prefix", 61, 2, set(0x4141), 0},
      {"record prefix", 64, 2, set(0x4141), 0},
      {"memo length", 67, 2, set(7), 0},
      {"memo width", 69, 2, set(7), 0},
      {"reserved at 71 (a lock left over)", 71, 4, set(1), 0},
      {"change time", 75, 4, set(0xFFFFFFFF), 0},
      {"change date", 79, 4, set(0), 0},
      {"reserved at 83", 83, 2, set(1), 0},
  };
  for (const FileDecl* decl : CheckbookFiles()) {
    if (!(decl->attributes & file_attr::kCreate)) continue;
    const std::string name(decl->name);
    for (const HeaderCase& c : cases) {
      for (bool pack : {true, false}) {
        SCOPED_TRACE(name + ", " + c.field + (pack ? ", PACK" : ", BUILD"));
        Load(fs, image);
        std::vector<std::vector<uint8_t>> live;
        {
          NextRun before(fs, &halt);
          DataFile f(*decl);
          live = LiveRecords(before.engine, f);
          before.engine.CloseAll();
        }
        std::vector<uint8_t> bytes = image.at(name);
        Put(bytes, c.offset, c.width, c.damage(Get(bytes, c.offset, c.width)));
        fs.SetContents(name, bytes);
        const DiskImage damaged = Snapshot(fs);
        NextRun run(fs, &halt);
        DataFile f(*decl);
        std::string problem;
        const int verified = run.engine.VerifyDataFile(f, &problem);
        const int64_t writes = fs.writes();
        const Halted h = HaltOf([&] { pack ? run.engine.PACK(f) : run.engine.BUILD(f); });
        if (c.code != 0) {
          EXPECT_EQ(h.code, c.code);
          EXPECT_EQ(h.context, name);
          EXPECT_EQ(fs.writes(), writes);
          EXPECT_EQ(Differences(damaged, Snapshot(fs)), "");
          // What VerifyDataFile finds without opening the file.
          EXPECT_EQ(verified, c.code);
          EXPECT_FALSE(problem.empty());
          continue;
        }
        ASSERT_EQ(h.code, -1) << h.context;
        EXPECT_EQ(verified, 0) << problem;
        EXPECT_EQ(LiveRecords(run.engine, f), live);
        EXPECT_EQ(run.engine.RECORDS(f.key(1)), static_cast<int32_t>(live.size()));
      }
    }
  }
}

TEST_F(DamageTest, DataFileCutAtEachBoundary) {
  const std::string name = "ZEPHSYS.DAT";
  const size_t data_offset = 85 + DescriptorArea(kZephSys).size();
  const size_t slot = kZephSys.slot_length();
  const size_t sizes[] = {0, 1, 84, 85, 86, data_offset - 1, data_offset, data_offset + 1,
                          data_offset + 11 * slot, data_offset + 12 * slot - 1, data_offset + 12 * slot + 1};
  for (size_t size : sizes) {
    SCOPED_TRACE("cut to " + std::to_string(size) + " bytes");
    Load(fs, image);
    std::vector<uint8_t> bytes = image.at(name);
    bytes.resize(size, 0);
    fs.SetContents(name, bytes);
    const DiskImage damaged = Snapshot(fs);
    NextRun run(fs, &halt);
    DataFile f(kZephSys);
    std::string problem;
    EXPECT_EQ(run.engine.VerifyDataFile(f, &problem), err::kInvalidDataFile);
    EXPECT_FALSE(problem.empty());
    for (bool pack : {true, false}) {
      const Halted h = HaltOf([&] { pack ? run.engine.PACK(f) : run.engine.BUILD(f); });
      EXPECT_EQ(h.code, err::kInvalidDataFile);
      EXPECT_EQ(Differences(damaged, Snapshot(fs)), "");
      run.engine.CloseAfterHalt();
    }
    // BUILD of one key answers with the error instead.
    if (size >= 85) {
      ASSERT_EQ(HaltOf([&] { run.engine.BUILD(f.key(1)); }).code, -1);
      EXPECT_EQ(run.engine.ERRORCODE(), err::kInvalidDataFile);
      EXPECT_EQ(Differences(damaged, Snapshot(fs)), "");
    }
  }
}

// What the program does with a key file: open it, walk it in both
// directions, find a value, rank a record, cache it.
void ReadKey(FileEngine& engine, DataFile& f, Key& key) {
  engine.SET(key);
  for (int i = 0; i < 700 && engine.ERRORCODE() == 0; ++i) engine.NEXT(f);
  engine.SET(key);
  for (int i = 0; i < 700 && engine.ERRORCODE() == 0; ++i) engine.PREVIOUS(f);
  Fill(f, 300);
  engine.SET(key, key);
  engine.NEXT(f);
  engine.GET(f, key);
  (void)engine.POINTER(key);
  engine.SET(key, 400);
  engine.NEXT(f);
  engine.CACHE(key, 1);
}

struct KeyCase {
  const char* what;
  std::function<void(std::vector<uint8_t>&, const KeyFileHeader&)> damage;
  int open;  // what OPEN returns
  int read;  // the fatal error of reading, -1 for none
};

TEST_F(DamageTest, KeyFileHeadersNodesAndCuts) {
  const std::string name = "ZEPHTRAN.K01";
  const KeyFileHeader sound = KeyFileHeader::Decode(image.at(name).data());
  ASSERT_EQ(sound.depth, 3);
  auto header = [](size_t at, size_t width, std::function<uint32_t(const KeyFileHeader&)> value) {
    return [=](std::vector<uint8_t>& b, const KeyFileHeader& h) { Put(b, at, width, value(h)); };
  };
  auto node = [](std::function<uint32_t(const KeyFileHeader&)> which, size_t at, size_t width, uint32_t value) {
    return [=](std::vector<uint8_t>& b, const KeyFileHeader& h) { Put(b, which(h) * kNodeSize + at, width, value); };
  };
  auto root = [](const KeyFileHeader& h) { return h.root; };
  auto last = [](const KeyFileHeader& h) { return h.last_leaf; };
  auto first_leaf = [](const KeyFileHeader&) { return 1u; };  // BUILD numbers the leaves from 1
  const uint32_t es = 22;
  const KeyCase cases[] = {
      {"root 0", header(0, 4, [](auto&) { return 0; }), err::kInvalidKeyFile, -1},
      {"root beyond the nodes", header(0, 4, [](auto& h) { return h.nodes + 1; }), err::kInvalidKeyFile, -1},
      {"root a leaf", header(0, 4, [](auto&) { return 1; }), 0, err::kInvalidKeyFile},
      {"entry count", header(4, 4, [](auto& h) { return h.entries + 5; }), 0, -1},
      {"node count 0", header(8, 4, [](auto&) { return 0; }), err::kInvalidKeyFile, -1},
      {"node count beyond the file", header(8, 4, [](auto& h) { return h.nodes + 1; }), err::kInvalidKeyFile, -1},
      {"node count, a high bit", header(8, 4, [](auto& h) { return h.nodes | 0x80000000u; }), err::kInvalidKeyFile, -1},
      {"node count short of the root", header(8, 4, [](auto& h) { return h.root - 1; }), err::kInvalidKeyFile, -1},
      {"last leaf 0", header(12, 4, [](auto&) { return 0; }), err::kInvalidKeyFile, -1},
      {"last leaf an inner node", header(12, 4, [](auto& h) { return h.root; }), 0, err::kInvalidKeyFile},
      {"last entry's record", header(16, 4, [](auto&) { return 9999; }), 0, -1},
      {"first entry's record", header(20, 4, [](auto&) { return 9999; }), 0, -1},
      {"zero at 24", header(24, 4, [](auto&) { return 1; }), 0, -1},
      {"flags", header(28, 1, [](auto&) { return 0xFF; }), 0, -1},
      {"capacity", header(29, 1, [](auto&) { return 200; }), 0, -1},
      {"components", header(30, 1, [](auto&) { return 9; }), 0, -1},
      {"entry size", header(31, 2, [](auto& h) { return h.entry_size + 1u; }), err::kInvalidKeyFile, -1},
      {"depth 0", header(33, 2, [](auto&) { return 0; }), err::kInvalidKeyFile, -1},
      {"depth above the node count", header(33, 2, [](auto& h) { return h.nodes + 1; }), err::kInvalidKeyFile, -1},
      {"depth one too many", header(33, 2, [](auto& h) { return h.depth + 1u; }), 0, err::kInvalidKeyFile},
      {"root's count 255", node(root, 0, 1, 255), err::kInvalidKeyFile, -1},
      {"root's count one above the capacity", node(root, 0, 1, 23), err::kInvalidKeyFile, -1},
      {"root's first child 0", node(root, 13, 4, 0), 0, err::kInvalidKeyFile},
      {"root's first child beyond the nodes", node(root, 13, 4, 99999), 0, err::kInvalidKeyFile},
      {"a leaf's count 255", node(first_leaf, 0, 1, 255), 0, err::kInvalidKeyFile},
      {"a leaf's next link beyond the nodes", node(first_leaf, 1, 4, 99999), 0, err::kInvalidKeyFile},
      {"a leaf's next link to itself", node(first_leaf, 1, 4, 1), 0, err::kInvalidKeyFile},
      {"the last leaf's previous link beyond the nodes", node(last, 5, 4, 99999), 0, err::kInvalidKeyFile},
      {"a leaf's record number beyond the file", node(first_leaf, 13 + es, 4, 99999), 0, err::kInvalidKeyFile},
      {"cut to nothing", [](auto& b, auto&) { b.clear(); }, err::kInvalidKeyFile, -1},
      {"cut inside the header", [](auto& b, auto&) { b.resize(34); }, err::kInvalidKeyFile, -1},
      {"cut after the header", [](auto& b, auto&) { b.resize(kNodeSize); }, err::kInvalidKeyFile, -1},
      {"cut inside the last node", [](auto& b, auto&) { b.resize(b.size() - 1); }, err::kInvalidKeyFile, -1},
      {"cut before the last node", [](auto& b, auto&) { b.resize(b.size() - kNodeSize); }, err::kInvalidKeyFile, -1},
      {"bytes after the last node", [](auto& b, auto&) { b.resize(b.size() + 7, 1); }, 0, -1},
  };
  for (const KeyCase& c : cases) {
    SCOPED_TRACE(c.what);
    Load(fs, image);
    std::vector<uint8_t> bytes = image.at(name);
    c.damage(bytes, sound);
    fs.SetContents(name, bytes);
    const DiskImage damaged = Snapshot(fs);
    NextRun run(fs, &halt);
    DataFile f(kZephTran);
    const int writes = static_cast<int>(fs.writes());
    ASSERT_EQ(run.engine.OPEN(f), c.open);
    if (c.open == 0) {
      const Halted h = HaltOf([&] { ReadKey(run.engine, f, f.key(1)); });
      EXPECT_EQ(h.code, c.read) << h.context;
      if (h.code != -1) {
        EXPECT_EQ(h.context, "ZEPHTRAN.DAT");
      }
      run.engine.CloseAfterHalt();
    }
    EXPECT_EQ(fs.writes(), writes);
    EXPECT_EQ(Differences(damaged, Snapshot(fs)), "");
  }
}

// The walks by rank along the leaf chain, where the rank aid cannot be
// built, stop on a chain that runs in a circle through empty leaves (each
// naming the other as its neighbour, so that nothing else gives the
// damage away) with the key file's error, never going round for ever.
TEST_F(DamageTest, RankWalksStopOnACircleOfEmptyLeaves) {
  std::vector<uint8_t> bytes = image.at("ZEPHTRAN.K01");
  for (uint32_t leaf : {1u, 2u}) {  // BUILD numbers the leaves from 1
    const size_t at = leaf * kNodeSize;
    ASSERT_GT(bytes[at], 0);
    bytes[at] = 0;                   // no entries
    Put(bytes, at + 1, 4, 3 - leaf);  // next: the other one
    Put(bytes, at + 5, 4, 3 - leaf);  // previous: the other one
  }
  struct Case {
    const char* what;
    std::function<void(FileEngine&, DataFile&)> read;
  };
  const Case cases[] = {
      {"SET by rank", [](FileEngine& e, DataFile& f) { e.SET(f.key(1), 400); }},
      {"GET by rank", [](FileEngine& e, DataFile& f) { e.GET(f.key(1), 5); }},
      {"POINTER", [](FileEngine& e, DataFile& f) {
         e.GET(f, 500);
         (void)e.POINTER(f.key(1));
       }},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    Load(fs, image);
    fs.SetContents("ZEPHTRAN.K01", bytes);
    NextRun run(fs, &halt);
    DataFile f(kZephTran);
    ASSERT_EQ(run.engine.OPEN(f), 0);
    const Halted h = HaltOf([&] { c.read(run.engine, f); });
    EXPECT_EQ(h.code, err::kInvalidKeyFile) << h.context;
    EXPECT_EQ(h.context, "ZEPHTRAN.DAT");
    EXPECT_FALSE(f.key(1).rank_aid.valid());
    run.engine.CloseAfterHalt();
  }
}

// BUILD makes a key file whole, whatever the old one held.
TEST_F(DamageTest, BuildWritesEveryKeyFileWhole) {
  auto rebuilt = [&](std::vector<uint8_t> key_file) {
    Load(fs, image);
    fs.SetContents("ZEPHTRAN.K01", key_file);
    NextRun run(fs, &halt);
    DataFile f(kZephTran);
    EXPECT_EQ(run.engine.OPEN(f), 0);
    run.engine.BUILD(f);
    run.engine.CloseAll();
    return fs.Contents("ZEPHTRAN.K01");
  };
  const std::vector<uint8_t> sound = rebuilt(image.at("ZEPHTRAN.K01"));
  std::vector<uint8_t> bytes = image.at("ZEPHTRAN.K01");
  bytes[24] = 1;                                  // reserved header field
  bytes[100] = 7;                                 // unused header bytes
  bytes.resize(bytes.size() + 3 * kNodeSize, 9);  // pages after the last node
  EXPECT_EQ(rebuilt(bytes), sound);
}

}  // namespace
}  // namespace bramble

namespace bramble {
namespace {

struct Stop {};

// A save of a transaction stopped just before its commit: every write
// made, the journal and both before-image files on disk.
class LogDamageTest : public ::testing::Test {
 protected:
  LogDamageTest() {
    before = MakeCheckbook(300, 0);
    auto run = [&](int64_t budget) {
      FakeFileSystem fs;
      Load(fs, before);
      try {
        CheckbookRun cb(fs, &halt);
        if (budget >= 0) fs.SetWriteBudget(budget, [] { throw Stop{}; });
        EXPECT_EQ(cb.Start(), 0);
        EXPECT_EQ(cb.Save(NthSave(1)), 0);
        cb.Close();
      } catch (const Stop&) {
      }
      fs.ClearFaults();
      return std::make_pair(fs.writes(), Snapshot(fs));
    };
    const int64_t writes = run(-1).first;
    interrupted = run(writes - 1).second;
  }

  // The trailers of a before-image file, newest first: (offset of the
  // record's saved bytes, offset after its trailer).
  static std::vector<std::pair<size_t, size_t>> Records(const std::vector<uint8_t>& bi) {
    std::vector<std::pair<size_t, size_t>> out;
    for (size_t end = bi.size(); end > 87;) {
      const size_t start = end - 8 - GetU16(&bi[end - 4]);
      out.push_back({start, end});
      end = start;
    }
    return out;
  }

  // Starts the program on the image; any write stops it.
  Halted StartOn(DiskImage image, DiskImage* after) {
    FakeFileSystem fs;
    Load(fs, std::move(image));
    Halted h{-1, ""};
    try {
      CheckbookRun cb(fs, &halt);
      fs.SetWriteBudget(0, [] { throw Stop{}; });
      cb.Start();
    } catch (const Halted& halted) {
      h = halted;
    } catch (const Stop&) {
      h = Halted{-2, "wrote"};
    }
    fs.ClearFaults();
    *after = Snapshot(fs);
    return h;
  }

  ThrowingHalt halt;
  DiskImage before, interrupted;
};

TEST_F(LogDamageTest, ASoundJournalIsRolledBack) {
  FakeFileSystem fs;
  Load(fs, interrupted);
  CheckbookRun cb(fs, &halt);
  ASSERT_EQ(cb.Start(), 0);
  EXPECT_EQ(Differences(before, Snapshot(fs)), "");
}

struct LogCase {
  std::string what;
  std::function<void(DiskImage&)> damage;
  std::string damaged;  // the file the report names
};

TEST_F(LogDamageTest, EveryDamageIsRefusedBeforeAnythingIsRestored) {
  ASSERT_TRUE(interrupted.count("ZEPHTEMP") && interrupted.count("ZEPHTRAN.LOG") && interrupted.count("ZEPHSYS.LOG"));
  const std::vector<uint8_t>& log = interrupted.at("ZEPHTEMP");
  ASSERT_EQ(log.size() % 83, 0u);
  const size_t entries = log.size() / 83;
  ASSERT_EQ(entries, 5u);  // ZEPHTRAN.DAT and its three keys, then ZEPHSYS.DAT

  std::vector<LogCase> cases;
  auto patch = [](const std::string& file, size_t at, std::vector<uint8_t> bytes) {
    return [=](DiskImage& d) { std::copy(bytes.begin(), bytes.end(), d.at(file).begin() + static_cast<long>(at)); };
  };
  auto u16 = [](uint16_t v) { return std::vector<uint8_t>{static_cast<uint8_t>(v), static_cast<uint8_t>(v >> 8)}; };
  auto u32 = [](uint32_t v) {
    return std::vector<uint8_t>{static_cast<uint8_t>(v), static_cast<uint8_t>(v >> 8), static_cast<uint8_t>(v >> 16),
                                static_cast<uint8_t>(v >> 24)};
  };
  auto cut = [](const std::string& file, size_t size) { return [=](DiskImage& d) { d.at(file).resize(size); }; };

  for (size_t e = 0; e < entries; ++e) {
    const std::string n = "entry " + std::to_string(e + 1);
    const bool key = GetU16(&log[e * 83 + 2]) != 0;
    cases.push_back({n + ": its number", patch("ZEPHTEMP", e * 83, u16(static_cast<uint16_t>(e + 9))), "ZEPHTEMP"});
    cases.push_back({n + ": its owner", patch("ZEPHTEMP", e * 83 + 2, u16(key ? 0 : static_cast<uint16_t>(e + 1))),
                     "ZEPHTEMP"});
    cases.push_back({n + ": a file not beside the log", patch("ZEPHTEMP", e * 83 + 4 + 6, {'X', 'X'}), "ZEPHTEMP"});
    if (key) {
      // A missing key file is rebuilt, not restored; one its data file
      // does not have is no key file of it.
      const size_t length = strnlen(reinterpret_cast<const char*>(&log[e * 83 + 4]), 79);
      cases.push_back({n + ": a key file its data file does not have", patch("ZEPHTEMP", e * 83 + 4 + length - 2, {'0', '9'}),
                       "ZEPHTEMP"});
    }
    cases.push_back({n + ": a path without its end", patch("ZEPHTEMP", e * 83 + 4, std::vector<uint8_t>(79, 'A')),
                     "ZEPHTEMP"});
    // Without the entry, a before-image holds records of a file the log
    // does not name (the first one listed, when no entry is left).
    const std::string names_it = e == 0 || e == 4 ? "ZEPHSYS.LOG" : "ZEPHTRAN.LOG";
    cases.push_back({n + ": the log cut in it", cut("ZEPHTEMP", e * 83 + 40), names_it});
    if (e > 0) cases.push_back({n + ": the log cut before it", cut("ZEPHTEMP", e * 83), names_it});
  }
  for (const std::string bi : {"ZEPHTRAN.LOG", "ZEPHSYS.LOG"}) {
    const std::vector<uint8_t>& b = interrupted.at(bi);
    const auto records = Records(b);
    ASSERT_GE(records.size(), 2u) << bi;
    cases.push_back({bi + ": another log in its heading", patch(bi, 6, {'Q'}), bi});
    cases.push_back({bi + ": its heading's position", patch(bi, 79, u32(1)), bi});
    cases.push_back({bi + ": its heading's length", patch(bi, 83, u16(78)), bi});
    cases.push_back({bi + ": its heading's entry", patch(bi, 85, u16(1)), bi});
    cases.push_back({bi + ": cut inside its heading", cut(bi, 50), bi});
    for (size_t r = 0; r < records.size(); ++r) {
      const auto [start, end] = records[r];
      const std::string n = bi + ": record " + std::to_string(r + 1) + " from the end";
      cases.push_back({n + ": its entry 0", patch(bi, end - 2, u16(0)), bi});
      cases.push_back({n + ": an entry the log does not hold", patch(bi, end - 2, u16(99)), bi});
      cases.push_back({n + ": an entry of the other file", patch(bi, end - 2, u16(bi == "ZEPHSYS.LOG" ? 1 : 5)), bi});
      cases.push_back({n + ": a count larger than the file", patch(bi, end - 4, u16(60000)), bi});
      cases.push_back({n + ": cut inside its trailer", cut(bi, end - 3), bi});
      if (end - start > 8) {
        const char* files[] = {"ZEPHTRAN.DAT", "ZEPHTRAN.K01", "ZEPHTRAN.K02", "ZEPHTRAN.K03", "ZEPHSYS.DAT"};
        const size_t size = interrupted.at(files[GetU16(&b[end - 2]) - 1]).size();
        const uint32_t past = static_cast<uint32_t>(size - (end - 8 - start) + 1);
        // Saved bytes moved past the end of a file whose older append is
        // undone later are cut off with it, as those of a write held back
        // in a batch that never reached the file: that cannot be told from
        // a sound log, so only the others are cases here.
        bool cut_later = false;
        for (size_t o = r + 1; o < records.size(); ++o) {
          const size_t o_end = records[o].second;
          cut_later |= GetU16(&b[o_end - 4]) == 0 && GetU16(&b[o_end - 2]) == GetU16(&b[end - 2]) &&
                       GetU32(&b[o_end - 8]) <= past;
        }
        if (!cut_later)
          cases.push_back({n + ": saved bytes reaching past the end of its file", patch(bi, end - 8, u32(past)), bi});
      }
    }
  }
  cases.push_back({"the journal missing", [](DiskImage& d) { d.erase("ZEPHTEMP"); }, "ZEPHSYS.LOG"});

  for (const LogCase& c : cases) {
    SCOPED_TRACE(c.what);
    DiskImage damaged = interrupted;
    c.damage(damaged);
    DiskImage after;
    const Halted h = StartOn(damaged, &after);
    EXPECT_EQ(h.code, err::kUnableToRollback) << h.context;
    EXPECT_EQ(h.context.rfind(c.damaged + ": ", 0), 0u) << h.context;
    EXPECT_EQ(Differences(damaged, after), "");
  }
}

}  // namespace
}  // namespace bramble

namespace bramble {
namespace {

// A before-image cut exactly at a record boundary reads as one whose
// newest records never reached the disk (a stop while it was written):
// the format cannot tell the two apart. Where the undo of what is left
// would leave a file disagreeing with its own header, the cut is refused;
// otherwise what is left is undone. Neither ever writes halfway.
TEST_F(LogDamageTest, BeforeImageCutAtItsRecordBoundaries) {
  int refused = 0;
  for (const std::string bi : {"ZEPHTRAN.LOG", "ZEPHSYS.LOG"}) {
    const auto records = Records(interrupted.at(bi));
    for (size_t r = 0; r < records.size(); ++r) {
      SCOPED_TRACE(bi + " cut before record " + std::to_string(r + 1) + " from the end");
      DiskImage damaged = interrupted;
      damaged.at(bi).resize(records[r].first);
      DiskImage after;
      const Halted h = StartOn(damaged, &after);
      if (h.code == err::kUnableToRollback) {
        ++refused;
        EXPECT_EQ(h.context.rfind(bi + ": ", 0), 0u) << h.context;
        EXPECT_EQ(Differences(damaged, after), "");
      } else {
        EXPECT_EQ(h.code, -2) << h.context;  // it set out to restore
      }
    }
  }
  EXPECT_GT(refused, 0);
}

// A copy of a directory with a left-over journal is rolled back in itself:
// the journal's paths name the original directory, but each file is found
// beside the journal by its name. A journal whose files are not beside it
// is refused.
TEST_F(LogDamageTest, ACopiedDirectoryIsRolledBackInItself) {
  FakeFileSystem fs;
  Load(fs, interrupted);
  fs.AddDirectory("/copy");
  fs.AddDirectory("/alone");
  for (const auto& [name, bytes] : interrupted) {
    fs.SetContents("/copy/" + name, bytes);
    if (name == "ZEPHTEMP" || name.ends_with(".LOG")) fs.SetContents("/alone/" + name, bytes);
  }
  CheckbookRun copy(fs, &halt, "/copy");
  ASSERT_EQ(copy.Start(), 0);
  EXPECT_EQ(Differences(interrupted, Snapshot(fs)), "");  // the original is untouched
  for (const auto& [name, bytes] : before) EXPECT_EQ(fs.Contents("/copy/" + name), bytes) << name;
  EXPECT_FALSE(fs.HasFile("/copy/ZEPHTEMP"));

  NextRun alone(fs, &halt);
  std::string problem;
  EXPECT_EQ(alone.engine.CheckRollback("/alone/ZEPHTEMP", &problem), err::kUnableToRollback);
  EXPECT_EQ(problem.rfind("ZEPHTEMP: entry 1 names /data/ZEPHTRAN.DAT, which is not in /alone", 0), 0u) << problem;
}

// What a commit leaves when it is stopped between emptying the journal and
// deleting the before-images: nothing to undo, and the files go.
TEST_F(LogDamageTest, AnEmptiedJournalIsACommit) {
  DiskImage committing = interrupted;
  committing.at("ZEPHTEMP").clear();
  FakeFileSystem fs;
  Load(fs, committing);
  CheckbookRun cb(fs, &halt);
  ASSERT_EQ(cb.Start(), 0);
  DiskImage after = Snapshot(fs);
  for (const char* gone : {"ZEPHTEMP", "ZEPHTRAN.LOG", "ZEPHSYS.LOG"}) {
    EXPECT_FALSE(after.count(gone)) << gone;
    committing.erase(gone);
  }
  EXPECT_EQ(Differences(committing, after), "");
}

}  // namespace
}  // namespace bramble
