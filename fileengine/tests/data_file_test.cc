// Data files: OPEN, CREATE, CLOSE, the header and the change stamp.

#include <cstring>
#include <functional>
#include <map>

#include "data/checkbook_files.h"
#include "data/date_time.h"
#include "fileengine/byte_order.h"
#include "fileengine/data_file_header.h"
#include "fileengine/tests/engine_fixture.h"

namespace bramble {
namespace {

using DataFileTest = EngineTest;

// Names in the header are fixed-width and padded with blanks, with no terminator, so the caller
// gives the width. The range at to at + n must lie inside b.
std::string Text(const std::vector<uint8_t>& b, size_t at, size_t n) {
  return std::string(reinterpret_cast<const char*>(&b[at]), n);
}

// Checks the disk image of a file without records: an 85-byte header, then the descriptors up to
// byte 451, where the first record slot will go.
TEST_F(DataFileTest, CreateWritesHeaderDescriptorsAndEmptyKeyFiles) {
  DataFile tran(kZephTran);
  ASSERT_EQ(engine.CREATE(tran), 0);
  std::vector<uint8_t> b = fs.Contents("ZEPHTRAN.DAT");
  ASSERT_EQ(b.size(), 451u);
  EXPECT_EQ(b[0], 0x43);
  EXPECT_EQ(b[1], 0x33);
  EXPECT_EQ(GetU16(&b[2]), 0xA0);   // create + reuse
  EXPECT_EQ(b[4], 3);               // keys
  EXPECT_EQ(GetU32(&b[5]), 0u);     // records
  EXPECT_EQ(GetU16(&b[13]), 9);     // fields
  EXPECT_EQ(GetU16(&b[19]), 73);    // slot length
  EXPECT_EQ(GetU32(&b[21]), 451u);  // data offset
  EXPECT_EQ(Text(b, 37, 12), "RECORD      ");
  EXPECT_EQ(Text(b, 49, 12), std::string(12, ' '));
  EXPECT_EQ(Text(b, 61, 6), "TRA   ");
  // The test leaves the fixture's clock alone, so the stamp is that clock's starting date and
  // time: the time in bytes 75 to 78, the date in 79 to 82.
  EXPECT_EQ(GetU32(&b[79]), static_cast<uint32_t>(DayNumber(2026, 12, 23)));
  EXPECT_EQ(GetU32(&b[75]), static_cast<uint32_t>(TimeNumber(10, 30, 0, 0)));
  EXPECT_EQ(std::vector<uint8_t>(b.begin() + 85, b.end()), DescriptorArea(kZephTran));

  // Each key file is a 512-byte header block plus one empty 512-byte node. That node, number 1, is
  // root and last leaf at once, so the depth is 1 before there is an entry.
  for (const char* name : {"ZEPHTRAN.K01", "ZEPHTRAN.K02", "ZEPHTRAN.K03"}) {
    std::vector<uint8_t> k = fs.Contents(name);
    ASSERT_EQ(k.size(), 1024u) << name;
    EXPECT_EQ(GetU32(&k[0]), 1u);   // root
    EXPECT_EQ(GetU32(&k[4]), 0u);   // entries
    EXPECT_EQ(GetU32(&k[8]), 1u);   // nodes
    EXPECT_EQ(GetU32(&k[12]), 1u);  // last leaf
    EXPECT_EQ(k[28], 0x30);
    EXPECT_EQ(GetU16(&k[33]), 1);   // depth
  }
  // A node keeps 13 of its 512 bytes for itself, leaving 499 for entries of key length + 4. An
  // 18-byte key makes 22-byte entries, and 499 / 22 rounds down to 22; 24-byte entries give 20.
  EXPECT_EQ(fs.Contents("ZEPHTRAN.K01")[29], 22);  // 499 / 22
  EXPECT_EQ(fs.Contents("ZEPHTRAN.K03")[29], 20);
  EXPECT_EQ(GetU16(&fs.Contents("ZEPHTRAN.K02")[31]), 23);

  // The new file is open, at both ends, with no current record.
  EXPECT_TRUE(tran.is_open());
  EXPECT_EQ(engine.Eof(tran), 1);
  EXPECT_EQ(engine.Bof(tran), 1);
  EXPECT_EQ(engine.POINTER(tran), 0);
}

TEST_F(DataFileTest, SlotLengthsOfTheCreatedFiles) {
  const FileDecl* files[] = {&kZephSys, &kZephTran, &kZephPay, &kZephAcnt, &kZephStdt};
  const uint16_t slots[] = {44, 73, 104, 22, 54};
  for (size_t i = 0; i < 5; ++i) {
    DataFile f(*files[i]);
    ASSERT_EQ(engine.CREATE(f), 0);
    std::vector<uint8_t> b = fs.Contents(std::string(files[i]->name));
    EXPECT_EQ(GetU16(&b[19]), slots[i]) << files[i]->name;
    // Without records the file ends where its data area begins. For ZEPHSYS that is byte 270, so
    // 185 bytes of descriptors follow the header.
    EXPECT_EQ(b.size(), 85 + DescriptorArea(*files[i]).size());
  }
  EXPECT_EQ(GetU32(&fs.Contents("ZEPHSYS.DAT")[21]), 270u);
}

TEST_F(DataFileTest, CreateOfTheSettingsFileIsRefused) {
  DataFile def(kZephDef);
  EXPECT_EQ(engine.CREATE(def), err::kNoCreateAttribute);
  EXPECT_EQ(engine.ERROR(), "NO CREATE ATTRIBUTE");
  // The refusal must come before anything reaches the disk, key files included.
  EXPECT_TRUE(fs.AllFiles().empty());
}

TEST_F(DataFileTest, OpenReturnsItsErrors) {
  DataFile sys(kZephSys);
  EXPECT_EQ(engine.OPEN(sys), err::kFileNotFound);
  EXPECT_EQ(engine.ERROR(), "FILE NOT FOUND");
  ASSERT_EQ(engine.CREATE(sys), 0);
  // CREATE leaves the file open, so this is a second opening of the same DataFile.
  EXPECT_EQ(engine.OPEN(sys), err::kFileAlreadyOpen);
  EXPECT_TRUE(sys.is_open());  // the first opening stays
  EXPECT_EQ(engine.CLOSE(sys), 0);
  EXPECT_EQ(engine.CLOSE(sys), err::kFileNotOpen);

  DataFile bad_name(kZephSys, "BAD NAME.DAT");
  EXPECT_EQ(engine.OPEN(bad_name), err::kInvalidFilename);
  DataFile too_long(kZephSys, "TOOLONGNAME.DAT");
  EXPECT_EQ(engine.OPEN(too_long), err::kInvalidFilename);
  // A data file with this name would clash with its own first key file, which takes the extension
  // K01. Unlike the bad names above, this halts instead of returning a code.
  DataFile reserved(kZephSys, "ZEPHSYS.K01");
  Halted h = HaltOf([&] { engine.OPEN(reserved); });
  EXPECT_EQ(h.code, err::kInvalidFileExtension);
}

// OPEN finds the data file and the first key file before it misses the second, so it has to give
// back what it already holds when it fails.
TEST_F(DataFileTest, AMissingSecondKeyFileLeavesNothingOpen) {
  DataFile sys(kZephSys);
  ASSERT_EQ(engine.CREATE(sys), 0);
  engine.CLOSE(sys);
  ASSERT_EQ(fs.Delete("ZEPHSYS.K02"), 0);
  EXPECT_EQ(engine.OPEN(sys), err::kKeyFileMustBeRebuilt);
  EXPECT_FALSE(sys.is_open());
  EXPECT_TRUE(open_files.entries().empty());
  // Nothing holds the data file or the first key file any more.
  std::unique_ptr<File> f;
  // Deny-all access is granted only when no other handle is open on the file, so success here
  // shows that the handle was released.
  EXPECT_EQ(fs.Open("ZEPHSYS.DAT", Access::kReadWrite, Share::kDenyAll, &f), 0);
  f.reset();
  EXPECT_EQ(fs.Open("ZEPHSYS.K01", Access::kReadWrite, Share::kDenyAll, &f), 0);
}

TEST_F(DataFileTest, ReadOnlyFileOpensForReading) {
  DataFile acn(kZephAcnt);
  ASSERT_EQ(engine.CREATE(acn), 0);
  AcnRecord rec(acn.record());
  rec.ACCOUNT_NO = 7;
  rec.ACCOUNT = "Groceries";
  engine.ADD(acn);
  ASSERT_EQ(engine.ERRORCODE(), 0);
  engine.CLOSE(acn);
  fs.SetReadOnly("ZEPHACNT.DAT", true);
  // A nonzero return does not mean the file is closed here: the code only reports the restricted
  // access, and reads work afterwards.
  EXPECT_EQ(engine.OPEN(acn), err::kFileOpenedReadOnly);
  EXPECT_EQ(engine.ERROR(), "FILE OPENED READ-ONLY");
  // Empties the record buffer, so that the text compared below must come from the disk and not
  // from the ADD above.
  engine.CLEAR(acn);
  engine.GET(acn, 1);
  EXPECT_EQ(engine.ERRORCODE(), 0);
  EXPECT_EQ(rec.ACCOUNT.Text(), "Groceries      ");
}

// Each case changes one byte of a good header. A case with a nonzero returned value expects OPEN
// to come back with that code and the file closed; the others expect a halt that names the data
// file.
TEST_F(DataFileTest, OpenChecksTheHeader) {
  DataFile sys(kZephSys);
  ASSERT_EQ(engine.CREATE(sys), 0);
  engine.CLOSE(sys);
  const std::vector<uint8_t> good = fs.Contents("ZEPHSYS.DAT");
  struct Case {
    const char* what;
    size_t offset;
    uint8_t value;
    int returned;  // 0: a fatal error instead
    int fatal;
  } const cases[] = {
      {"signature", 0, 0x44, 0, err::kInvalidDataFile},
      {"refused file", 2, 0xB0, err::kDataFileMismatch, 0},
      {"reuse attribute", 2, 0x80, 0, err::kInvalidRecordDeclaration},
      {"key count", 4, 1, 0, err::kInvalidRecordDeclaration},
      {"slot length", 19, 45, 0, err::kInvalidRecordDeclaration},
  };
  for (const auto& c : cases) {
    std::vector<uint8_t> b = good;
    b[c.offset] = c.value;
    fs.SetContents("ZEPHSYS.DAT", b);
    // Stays -1 when OPEN halts, because the exception skips the assignment.
    int rc = -1;
    Halted h = HaltOf([&] { rc = engine.OPEN(sys); });
    if (c.returned) {
      EXPECT_EQ(rc, c.returned) << c.what;
      EXPECT_FALSE(sys.is_open()) << c.what;
    } else {
      EXPECT_EQ(h.code, c.fatal) << c.what;
      EXPECT_EQ(h.context, "ZEPHSYS.DAT") << c.what;
    }
    // The halt is thrown out of the middle of OPEN, so whatever it had opened by then must be
    // closed before the next case replaces the file.
    engine.CloseAll();
  }
  // Forty bytes are less than the 85-byte header, so there is no complete header to compare.
  fs.SetContents("ZEPHSYS.DAT", std::vector<uint8_t>(good.begin(), good.begin() + 40));
  EXPECT_EQ(HaltOf([&] { engine.OPEN(sys); }).code, err::kInvalidDataFile);
  engine.CloseAll();

  // A key file whose entry size is not the key length + 4.
  fs.SetContents("ZEPHSYS.DAT", good);
  std::vector<uint8_t> k = fs.Contents("ZEPHSYS.K02");
  // Byte 31 is the low byte of the entry size. A damaged key file is reported by a return code,
  // while the cut-off data file above halts.
  k[31] = 7;
  fs.SetContents("ZEPHSYS.K02", k);
  EXPECT_EQ(engine.OPEN(sys), err::kInvalidKeyFile);
  EXPECT_FALSE(sys.is_open());
}

TEST_F(DataFileTest, TwoHeaderWritesNeverShareAStamp) {
  DataFile acn(kZephAcnt);
  ASSERT_EQ(engine.CREATE(acn), 0);
  AcnRecord rec(acn.record());
  std::vector<uint32_t> stamps;
  // Since the clock gives the same time for each ADD, the engine must move the stamp past the
  // previous one by itself. Otherwise two different states of the file would carry equal stamps.
  for (int i = 1; i <= 3; ++i) {  // the clock stands still
    rec.ACCOUNT_NO = i;
    rec.ACCOUNT = std::to_string(i);
    engine.ADD(acn);
    stamps.push_back(GetU32(&fs.Contents("ZEPHACNT.DAT")[75]));
  }
  EXPECT_LT(stamps[0], stamps[1]);
  EXPECT_LT(stamps[1], stamps[2]);
}

TEST_F(DataFileTest, AStopAtAnyWriteOfCreateLeavesNoDataFileOrAWholeOne) {
  // The disk as it stands before each write CREATE makes (a kill there).
  std::vector<std::map<std::string, std::vector<uint8_t>>> stops;
  // The hook runs before the write takes place, so the first snapshot shows the disk before CREATE
  // has written anything, and the last one lacks only the final write.
  fs.BeforeEachWrite([&] {
    std::map<std::string, std::vector<uint8_t>> disk;
    for (const std::string& f : fs.AllFiles()) disk[f] = fs.Contents(f);
    stops.push_back(std::move(disk));
  });
  DataFile tran(kZephTran);
  ASSERT_EQ(engine.CREATE(tran), 0);
  fs.ClearFaults();
  ASSERT_GE(stops.size(), 4u);
  for (size_t k = 0; k < stops.size(); ++k) {
    SCOPED_TRACE("stopped before write " + std::to_string(k + 1));
    // Every snapshot gets its own file system, error state and engine, as after a restart; only
    // the clock and the throwing halt handler are shared.
    FakeFileSystem next_fs;
    for (const auto& [path, bytes] : stops[k]) next_fs.SetContents(path, bytes);
    Errors next_errors;
    next_errors.set_halt_handler(&halt);
    OpenFiles next_open;
    FileEngine next(next_fs, clock, next_errors, next_open);
    DataFile again(kZephTran);
    // The next start finds no data file and makes it.
    EXPECT_EQ(next.OPEN(again), err::kFileNotFound);
    EXPECT_EQ(next.CREATE(again), 0);
    EXPECT_EQ(next.RECORDS(again), 0);
  }
}

TEST_F(DataFileTest, ASecondEngineIsRefusedWithoutTouchingTheFiles) {
  DataFile sys(kZephSys);
  ASSERT_EQ(engine.CREATE(sys), 0);
  auto before = fs.Contents("ZEPHSYS.DAT");
  // The second engine has its own list of open files, so the refusal can only come from the
  // sharing rules of the file system, as between two programs.
  Errors errors2;
  OpenFiles open2;
  FileEngine second(fs, clock, errors2, open2);
  DataFile sys2(kZephSys);
  EXPECT_EQ(second.OPEN(sys2), err::kAccessDenied);
  EXPECT_EQ(errors2.last_dos().extended, dos::kSharingViolation);
  // CREATE must be refused before it empties or replaces the file that the first engine holds; the
  // comparison below would show the loss.
  EXPECT_EQ(second.CREATE(sys2), err::kAccessDenied);
  EXPECT_EQ(fs.Contents("ZEPHSYS.DAT"), before);
}

TEST_F(DataFileTest, LowerCaseFileNamesAreFound) {
  DataFile pay(kZephPay);
  ASSERT_EQ(engine.CREATE(pay), 0);
  engine.CLOSE(pay);
  for (const char* name : {"ZEPHPAY.DAT", "ZEPHPAY.K01", "ZEPHPAY.K02"}) {
    std::string lower = name;
    for (char& c : lower) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
    // The detour over .tmp avoids a rename between two names that differ only in case.
    ASSERT_EQ(fs.Rename(name, "/data/" + lower + ".tmp"), 0);
    ASSERT_EQ(fs.Rename("/data/" + lower + ".tmp", "/data/" + lower), 0);
  }
  EXPECT_EQ(engine.OPEN(pay), 0);
  // The path is the name found on the disk, not the upper-case name from the declaration.
  EXPECT_EQ(pay.path, "/data/zephpay.dat");
  EXPECT_EQ(pay.key(1).path, "/data/zephpay.k01");
}

}  // namespace
}  // namespace bramble

namespace bramble {
namespace {

// Records each question and gives a preset answer, so a test can tell whether the user would have
// been asked and how often.
class CountingCritical final : public CriticalHandler {
 public:
  CriticalAnswer Ask(const CriticalError& e) override {
    asked.push_back(e);
    return answer;
  }
  CriticalAnswer answer = CriticalAnswer::kRetry;
  std::vector<CriticalError> asked;
};

TEST_F(DataFileTest, AFullDiskAsksAndTheWriteIsRetried) {
  DataFile acn(kZephAcnt);
  ASSERT_EQ(engine.CREATE(acn), 0);
  CountingCritical critical;
  errors.set_critical_handler(&critical);
  AcnRecord rec(acn.record());
  rec.ACCOUNT_NO = 1;
  rec.ACCOUNT = "Rent";
  // Only the next write fails, so a single retry is enough. Both failures in this test share the
  // first code; the second one decides between asking and halting.
  fs.FailNthWrite(1, dos::kUnknownError, dos::kDiskFull);
  engine.ADD(acn);
  EXPECT_EQ(engine.ERRORCODE(), 0);
  ASSERT_EQ(critical.asked.size(), 1u);
  EXPECT_EQ(critical.asked[0].device, CriticalDevice::kDisk);
  EXPECT_EQ(CriticalSecondLine(critical.asked[0]), "General failure");
  // The retry repeats the write, not the whole ADD, so the record is counted once.
  EXPECT_EQ(engine.RECORDS(acn), 1);

  // A failure the user cannot put right halts at once.
  fs.FailNthWrite(1, dos::kUnknownError, dos::kWriteFault);
  rec.ACCOUNT_NO = 2;
  rec.ACCOUNT = "Food";
  EXPECT_EQ(HaltOf([&] { engine.ADD(acn); }).code, dos::kUnknownError);
  // Still the one question from the full disk: the write fault went to the halt handler without
  // asking.
  EXPECT_EQ(critical.asked.size(), 1u);
}

}  // namespace
}  // namespace bramble
