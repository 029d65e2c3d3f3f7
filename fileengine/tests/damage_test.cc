// Damaged data files and key files: every header field of every file
// kind, node fields, and cuts at each boundary. PACK and BUILD either do
// their work with every live record kept, or stop with the specified
// error before they write anything; reading a damaged key tree stops with
// 38, never reads outside a node (the sanitizer build runs this too).

#include <functional>
#include <sstream>

#include "data/checkbook_files.h"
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
