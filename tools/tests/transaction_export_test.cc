// The export of a checkbook: the whole small checkbook against hand-checked
// CSV and journal files, the choice of an account and dates (and the
// opening balance that follows it), and the refusals.

#include "tools/transaction_export.h"

#include <sstream>

#include "tools/tests/exchange_fixture.h"

namespace bramble {
namespace {

class ExportTest : public ExchangeTest {
 protected:
  struct Exported {
    int code = -1;
    std::string text, said;
  };
  Exported Export(const ExportOptions& options) {
    Exported r;
    std::ostringstream said;
    r.code = ExportTransactions(engine, kDir, options, [&](std::string_view t) {
      r.text += t;
      return true;
    }, said);
    r.said = said.str();
    return r;
  }
  static ExportOptions Options(ExportFormat format, std::string account = "", int32_t from = 0, int32_t to = 0) {
    return {std::move(account), from, to, format};
  }
};

std::string WithCrLf(const std::string& text) {
  std::string out;
  for (char c : text) {
    if (c == '\n') out += '\r';
    out += c;
  }
  return out;
}

TEST_F(ExportTest, TheWholeCheckbookAsCsvAndAsJournal) {
  const DiskImage before = Disk();
  const Exported csv = Export(Options(ExportFormat::kCsv));
  EXPECT_EQ(csv.code, 0) << csv.said;
  EXPECT_EQ(csv.text, WithCrLf(ExchangeFile("small.csv")));
  const Exported journal = Export(Options(ExportFormat::kJournal));
  EXPECT_EQ(journal.code, 0) << journal.said;
  EXPECT_EQ(journal.text, ExchangeFile("small.journal"));
  EXPECT_EQ(csv.said + journal.said, "");
  EXPECT_TRUE(Disk() == before) << "the export changed a file";
}

// Rows of one account, between dates; letter case of the account number
// does not count.
TEST_F(ExportTest, AnAccountAndDatesChooseTheRows) {
  struct Case {
    const char* what;
    const char* account;
    int32_t from, to;
    std::vector<std::string> dates;  // of the rows, in order
  } const cases[] = {
      {"one account", "sav:9", 0, 0, {"2024-01-20"}},
      {"from a date", "", DayNumber(2024, 1, 12), 0, {"2024-01-12", "2024-02-02", "2024-01-20"}},
      {"up to a date", "", 0, DayNumber(2024, 1, 9), {"2024-01-05", "2024-01-09"}},
      {"an account between dates", "1001-22", DayNumber(2024, 1, 6), DayNumber(2024, 1, 31),
       {"2024-01-09", "2024-01-12"}},
      {"nothing in the range", "1001-22", DayNumber(2024, 3, 1), 0, {}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    const Exported r = Export(Options(ExportFormat::kCsv, c.account, c.from, c.to));
    ASSERT_EQ(r.code, 0) << r.said;
    std::vector<std::string> dates;
    std::istringstream rows(r.text);
    std::string row;
    std::getline(rows, row);  // the header
    while (std::getline(rows, row)) dates.push_back(row.substr(row.find(',') + 1, 10));
    EXPECT_EQ(dates, c.dates);
  }
}

// With a first date the opening balance is the balance before it, so that
// the journal still ends on the stored balance; with a last date it ends
// on the balance of that day. An account with nothing in the range still
// gets its balance.
TEST_F(ExportTest, TheJournalsOpeningBalanceFollowsTheDates) {
  const Exported from = Export(Options(ExportFormat::kJournal, "1001-22", DayNumber(2024, 1, 10), 0));
  ASSERT_EQ(from.code, 0) << from.said;
  EXPECT_NE(from.text.find("2024-01-11 * opening balance\n"
                           "    assets:bank:1001-22                      1585.63\n"),
            std::string::npos)
      << from.text;
  EXPECT_EQ(from.text.find("2024-01-09"), std::string::npos) << from.text;
  EXPECT_EQ(from.text.find("SAV-9"), std::string::npos) << from.text;

  const Exported none = Export(Options(ExportFormat::kJournal, "SAV:9", DayNumber(2024, 3, 1), 0));
  ASSERT_EQ(none.code, 0) << none.said;
  EXPECT_NE(none.text.find("2024-02-29 * opening balance\n"
                           "    assets:bank:SAV-9                         500.00\n"),
            std::string::npos)
      << none.text;
}

TEST_F(ExportTest, RefusesWhatItCannotReadSoundly) {
  struct Case {
    const char* what;
    std::function<void()> arrange;
    ExportOptions options;
    const char* said;
  } const cases[] = {
      {"an account not on file", [] {}, Options(ExportFormat::kCsv, "777"), "bank account 777 is not on file\n"},
      {"a missing key file", [&] { fs.Delete("/data/books/ZEPHTRAN.K02"); }, Options(ExportFormat::kJournal),
       "ZEPHTRAN: KEY FILE MUST BE REBUILT; run `bramblestock-db rebuild books` first\n"},
      {"an interrupted update", [&] { fs.SetContents("/data/books/ZEPHTEMP", {}); }, Options(ExportFormat::kCsv),
       "an interrupted update was left in ZEPHTEMP; run `bramblestock-db rollback books` first\n"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    c.arrange();
    const Exported r = Export(c.options);
    EXPECT_EQ(r.code, 1);
    EXPECT_EQ(r.said, c.said);
    EXPECT_EQ(r.text, "");
  }
  // While the program holds the files.
  fs.Delete("/data/books/ZEPHTEMP");
  std::unique_ptr<File> held;
  ASSERT_EQ(fs.Open("/data/books/ZEPHTRAN.DAT", Access::kReadWrite, Share::kDenyWrite, &held), 0);
  const Exported r = Export(Options(ExportFormat::kCsv));
  EXPECT_EQ(r.code, 1);
  EXPECT_EQ(r.said, "the data files in books are in use by another program; close it first\n");
}

// A sink that cannot take the text stops the export with its code.
TEST_F(ExportTest, AnOutputThatFailsEndsTheExport) {
  std::ostringstream said;
  int pieces = 0;
  EXPECT_EQ(ExportTransactions(engine, kDir, Options(ExportFormat::kJournal), [&](std::string_view) {
              ++pieces;
              return false;
            }, said),
            1);
  EXPECT_EQ(pieces, 1);
}

}  // namespace
}  // namespace bramble
