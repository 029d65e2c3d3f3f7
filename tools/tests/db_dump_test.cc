/*
 * Builds a small transaction file and its three key files in a fake file system, then compares the
 * text and exit code of a dump with what is expected. The fixture makes the data file and the keys
 * from one list of records, so they agree until a test damages a key file or deletes it. Two
 * further groups need no such files: one covers the arguments of the command, the other the
 * decoding of single field values.
 */
#include "tools/db_dump.h"

#include <gtest/gtest.h>

#include <sstream>

#include "data/checkbook_files.h"
#include "platform/fake_file_system.h"
#include "tools/tests/file_writer.h"

namespace bramble::dbtools {
namespace {

using fixture::FixtureRecord;
using fixture::KeyOf;

// The TraRecord works directly on the bytes of r, so each assignment lands in the record that is
// returned. Arguments cover what the tests vary; type, payee and the other fields are the same in
// each record.
FixtureRecord Tra(const char* account, int32_t date, const char* check, double amount, const char* comment) {
  FixtureRecord r{std::vector<uint8_t>(kZephTran.record_length, ' ')};
  TraRecord t(r.bytes.data());
  t.ACCOUNT_NO = account;
  t.DATE = date;
  t.DEP_WITH = "W";
  t.CHECK_NO = check;
  t.CANCEL = "N";
  t.PAYEE_NO = 3;
  t.AMOUNT = amount;
  t.ACCNT_NO = 2;
  t.COMMENT = comment;
  return r;
}

class DumpTest : public ::testing::Test {
 protected:
  void SetUp() override {
    // Physical order and key order differ on purpose: record 4 has the latest date but the lowest
    // account number.
    records_ = {Tra("1001", 72747, "101", 1234.56, "Caf\x82"), Tra("1001", 72747, "102", 1, "gone"),
                Tra("1001", 72740, "", 0.05, ""), Tra("0999", 72800, "7", 20, "first by key")};
    // The flag has to be set before the files are written, because the data file takes the slot
    // status from it and the key entries leave deleted records out. The {2} below puts the same
    // record on the deleted chain.
    records_[1].deleted = true;
    fs_.SetContents("ZEPHTRAN.DAT", fixture::WriteDataFile(kZephTran, records_, {2}));
    // Key k counts from 0 while the extension counts from 1, so key 0 goes to ZEPHTRAN.K01.
    for (size_t k = 0; k < 3; ++k) {
      const KeyDesc key = KeyOf(kZephTran, k);
      fs_.SetContents("ZEPHTRAN.K0" + std::to_string(k + 1),
                      fixture::WriteKeyFile(key, fixture::EntriesOf(key, records_)).bytes);
    }
  }

  int Dump(const std::string& key, std::string* output) {
    std::ostringstream out;
    const int code = DumpFile(fs_, "ZEPHTRAN.DAT", key, out);
    *output = out.str();
    return code;
  }

  FakeFileSystem fs_;
  std::vector<FixtureRecord> records_;
};

// The number before the colon is the physical record number, so deleted record 2 leaves a gap
// between 1 and 3. Date 72747 prints as 03/01/2000, and 72740, seven days less, as 02/23/2000.
TEST_F(DumpTest, ShowsLiveRecordsInPhysicalOrder) {
  std::string output;
  ASSERT_EQ(Dump("", &output), 0) << output;
  EXPECT_EQ(output,
            "1: TRA:ACCOUNT_NO=\"1001\" TRA:DATE=03/01/2000 TRA:DEP_WITH=\"W\" TRA:CHECK_NO=\"101\" "
            "TRA:CANCEL=\"N\" TRA:PAYEE_NO=3 TRA:AMOUNT=1234.56 TRA:ACCNT_NO=2 TRA:COMMENT=\"Caf\u00e9\"\n"
            "3: TRA:ACCOUNT_NO=\"1001\" TRA:DATE=02/23/2000 TRA:DEP_WITH=\"W\" TRA:CHECK_NO=\"\" "
            "TRA:CANCEL=\"N\" TRA:PAYEE_NO=3 TRA:AMOUNT=0.05 TRA:ACCNT_NO=2 TRA:COMMENT=\"\"\n"
            "4: TRA:ACCOUNT_NO=\"0999\" TRA:DATE=04/23/2000 TRA:DEP_WITH=\"W\" TRA:CHECK_NO=\"7\" "
            "TRA:CANCEL=\"N\" TRA:PAYEE_NO=3 TRA:AMOUNT=20.00 TRA:ACCNT_NO=2 TRA:COMMENT=\"first by key\"\n");
}

TEST_F(DumpTest, FollowsAKeyNamedInAnyLetterCase) {
  std::string output;
  ASSERT_EQ(Dump("tra:date_key", &output), 0) << output;
  std::vector<std::string> numbers;
  std::istringstream lines(output);
  // Keeps the text before the first colon of each line, so "4: TRA:ACCOUNT_NO=..." gives "4".
  for (std::string line; std::getline(lines, line);) numbers.push_back(line.substr(0, line.find(':')));
  // Account 0999 comes first although its date is the latest, so the account is compared before
  // the date; within 1001, record 3 is a week older than record 1.
  EXPECT_EQ(numbers, (std::vector<std::string>{"4", "3", "1"}));
}

TEST_F(DumpTest, ReportsWhatItCannotShow) {
  std::string output;
  // An unknown key is a wrong request and gives 2; the damaged and missing key files below give 1.
  EXPECT_EQ(Dump("TRA:NO_SUCH_KEY", &output), 2);
  EXPECT_EQ(output,
            "dump: ZEPHTRAN.DAT has no key TRA:NO_SUCH_KEY (keys: TRA:DATE_KEY TRA:CHECK_NO_KEY "
            "TRA:PAYEE_KEY)\n");

  // A leaf that links to itself: the entries are shown once, then the fault.
  std::vector<uint8_t> k1 = fs_.Contents("ZEPHTRAN.K01");
  // Node 1 starts at byte 512, its first byte is the entry count and the next four are the link to
  // the following leaf. Writing 1 there makes the leaf its own successor.
  fixture::PutLe32(k1, 512 + 1, 1);
  fs_.SetContents("ZEPHTRAN.K01", k1);
  EXPECT_EQ(Dump("TRA:DATE_KEY", &output), 1);
  EXPECT_NE(output.find("4: TRA:ACCOUNT_NO"), std::string::npos) << output;
  EXPECT_NE(output.find("dump: ZEPHTRAN.K01: the leaf chain runs in a cycle at node 1\n"), std::string::npos)
      << output;

  // K02 holds the second key, TRA:CHECK_NO_KEY, so the dump has to ask for that key to need the
  // deleted file.
  ASSERT_EQ(fs_.Delete("ZEPHTRAN.K02"), 0);
  EXPECT_EQ(Dump("TRA:CHECK_NO_KEY", &output), 1);
  EXPECT_EQ(output, "dump: cannot read ZEPHTRAN.K02 (no such file or directory)\n");
}

TEST(DumpCommandTest, RefusesBadArguments) {
  FakeFileSystem fs;
  const std::vector<std::vector<std::string>> cases = {
      {}, {"--key"}, {"A.DAT", "B.DAT"}, {"A.DAT", "--key"}, {"A.DAT", "--key", "K", "--key", "L"}, {"-x"}};
  for (const auto& args : cases) {
    std::ostringstream out;
    EXPECT_EQ(RunDumpCommand(fs, args, out), 2) << ::testing::PrintToString(args);
    EXPECT_NE(out.str().find("usage: bramblestock-db dump FILE [--key NAME]"), std::string::npos) << out.str();
  }
  std::ostringstream out;
  // The arguments are well formed here, so the failure to read the file gives 1 and no usage text.
  EXPECT_EQ(RunDumpCommand(fs, {"MISSING.DAT"}, out), 1);
  EXPECT_EQ(out.str(), "dump: cannot read MISSING.DAT (no such file or directory)\n");
}

TEST(FieldTextTest, DecodesEachTypeFromItsDescriptor) {
  struct Case {
    FieldDesc field;
    std::vector<uint8_t> record;
    std::string text;
  };
  // Bytes 2B 1C 01 00 are 72747 with the low byte first, shown as a date in X:BEGIN_DATE but as a
  // plain number in a field such as X:WHEN; a zero date stays "0". The decimal 80 00 00 05 has its
  // sign in the first byte and two decimals, hence -0.05. The string at offset 2 with width 4
  // would need six bytes and the record has three.
  const Case cases[] = {
      {{type_code::kLong, "X:WHEN", 0, 4}, {5, 0, 0, 0}, "5"},
      {{type_code::kLong, "X:BEGIN_DATE", 0, 4}, {0x2B, 0x1C, 0x01, 0x00}, "03/01/2000"},
      {{type_code::kLong, "x:end_date", 0, 4}, {0, 0, 0, 0}, "0"},
      {{type_code::kShort, "X:N", 1, 2}, {0, 0xFE, 0xFF}, "-2"},
      {{type_code::kByte, "X:B", 0, 1}, {200}, "200"},
      {{type_code::kDecimal, "X:AMOUNT", 0, 4, 5, 2}, {0x80, 0, 0, 0x05}, "-0.05"},
      {{type_code::kDecimal, "X:AMOUNT", 0, 3, 5, 2}, {0, 0, 5}, "<hex 00 00 05>"},
      {{type_code::kString, "X:NAME", 0, 4}, {0xC9, 'a', ' ', ' '}, "\"\u2554a\""},
      {{type_code::kString, "X:NAME", 2, 4}, {'a', 'b', 'c'}, "<outside the record>"},
      {{9, "X:ODD", 0, 2}, {0xAB, 0x01}, "<hex AB 01>"},
  };
  for (const Case& c : cases) EXPECT_EQ(FieldText(c.field, c.record), c.text) << c.field.name;
}

}  // namespace
}  // namespace bramble::dbtools
