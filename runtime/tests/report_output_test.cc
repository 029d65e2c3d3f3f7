/*
 * Runs the report engine against an in-memory file system, a fake printer and a console, and
 * compares what arrives with expected text byte for byte. A transaction report built from a full
 * layout covers page breaks and totals, a report with two body lines a page shows how PAGE and
 * LINE count, and the output name tests cover where a name sends the report and which names are
 * refused. A run sets REPORT_DEVICE before RPT_OPEN, sends details through RPT_PRINT and ends with
 * RPT_CLOSE. The outcome is left in the fixture's shared errors object, so a code has to be read
 * before a later call replaces it.
 */
#include "runtime/report_output.h"

#include <array>
#include <cstdio>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "data/checkbook_files.h"
#include "runtime/tests/report_fixture.h"
#include "screen/picture_compiler.h"

namespace bramble {
namespace {

constexpr Picture kDate = Pic("@d1");
constexpr Picture kAmount = Pic("@n-9.2");

// A line of text with each part at its 1-based column.
std::string Columns(std::initializer_list<std::pair<int, std::string>> parts, size_t width = 0) {
  // Parts must come in ascending column order with columns from 1 up. The resize pads a short line
  // but also cuts a long one, so a part that runs into the next part's column loses its tail. The
  // width pads the finished line and does not shorten it.
  std::string line;
  for (const auto& [col, text] : parts) {
    line.resize(static_cast<size_t>(col - 1), ' ');
    line += text;
  }
  if (line.size() < width) line.resize(width, ' ');
  return line;
}

std::string Blanks(int n) { return std::string(static_cast<size_t>(n), ' '); }

// The transaction report, byte for byte as its layout gives it: a header
// of 7 lines, a detail line of 79 columns, 2 total lines and a footer with
// its form feed; 51 body lines a page.
const std::string kHeaderImage =
    Blanks(30) + "Transaction Report\n" +
    "\r" + Columns({{13, "Account No:"}, {26, Blanks(10)}, {41, "Bank:"}, {48, Blanks(20)}}) + "\n" +
    "\r" + Columns({{35, Blanks(8)}}) + "\n\n" +
    "\rDate      Chk #  Payee                           Amount     Cn  Account\n" +
    "\r--------  -----  ------------------------------  ---------  --  ---------------\n\n\r\r";
// Field offsets count from 0 over the whole image, control characters included. The title line
// takes 30 + 18 + 1 = 49 bytes and the "\r" is byte 49, so column 26 of the second line is 50 + 25
// = 75. The date follows the same way: the third line's text starts at 119, and column 35 gives
// 153.
const DetailDecl kHeader{kHeaderImage, 7, {{75, 10}, {97, 20}, {153, 8, &kDate}}};
const std::string kDetailImage = Blanks(79) + "\n\r\r";
// Offsets here are one less than the columns in Detail(): the payee at offset 17 is column 18. The
// last field ends at 64 + 15 = 79, just before the line feed.
const DetailDecl kDetail{kDetailImage, 1, {{0, 8, &kDate}, {10, 4}, {17, 30}, {49, 9, &kAmount}, {60, 1}, {64, 15}}};
const std::string kTotalImage = "\n\r" + Blanks(41) + "Total:" + Blanks(11) + "\n\r\r";
// The "\n\r", 41 blanks and "Total:" fill bytes 0 to 48, so an amount at 51 leaves two blanks
// after the colon.
const DetailDecl kTotal{kTotalImage, 2, {{51, 9, &kAmount}}};
const DetailDecl kFooter{"\n\r\f\r\r", 1, {}};
const ReportDecl kTransactionReport{51, &kHeader, &kFooter};

TEST(ReportDeclarationTest, TheTransactionReportDetailsAreSound) {
  for (const DetailDecl* d : {&kHeader, &kDetail, &kTotal, &kFooter}) EXPECT_EQ(CheckDetail(*d), "");
  // The field would cover bytes 2 and 3, but the image has only bytes 0 to 2.
  const DetailDecl outside{"abc", 1, {{2, 2}}};
  EXPECT_NE(CheckDetail(outside), "");
  // The field lies inside the image, but its 4 columns cannot hold the 9 of the kAmount picture.
  const DetailDecl narrow{"abcdefghij", 1, {{0, 4, &kAmount}}};
  EXPECT_NE(CheckDetail(narrow), "");
}

// Runs the transaction report of n transactions as the report procedure
// does: header fields, one detail per transaction (date, check number and
// cancel flag from the transaction buffer), the total lines, the close.
class TransactionReportTest : public ReportFixture {
 protected:
  // Gives the finished file's text for the caller to compare. The fields tied with Source() follow
  // the buffer, so changing TRA between prints is enough; the others are assigned for each detail.
  std::string Run(int n) {
    Report report(kTransactionReport, vars);
    ReportDetail detail(kDetail, &report), total(kTotal, &report);
    std::array<uint8_t, 68> buf{};
    TraRecord TRA(buf.data());
    detail.Source(0, TRA.DATE.ref());
    detail.Source(1, TRA.CHECK_NO.ref());
    detail.Source(4, TRA.CANCEL.ref());
    // The header fields need their values before RPT_OPEN, because opening already prints the
    // first page's header. The same values appear again on later pages.
    report.header()->field(0) = "CHK1";
    report.header()->field(1) = "First Savings";
    report.header()->field(2) = Value::Long(69035);  // 1 January 1990
    REPORT_DEVICE = "REPORT.TXT";

    out.RPT_OPEN(report);
    EXPECT_EQ(errors.code(), 0);
    // The sum is kept in whole cents so that no rounding error builds up: one transaction takes
    // off i * 125, and the division by 100 comes once, at the end.
    int64_t cents = 0;
    for (int i = 1; i <= n; ++i) {
      // The remainder keeps the dates within 1 to 28 January: i = 27 gives the 28th and i = 28 is
      // back at the 1st.
      TRA.DATE = 69035 + i % 28;
      TRA.CHECK_NO = std::to_string(1000 + i);
      TRA.CANCEL = i % 2 ? "Y" : "";
      detail.field(2) = "Payee " + std::to_string(i);
      detail.field(3) = Value::Decimal(-i * 1.25);
      detail.field(5) = "Food";
      cents -= i * 125;
      out.RPT_PRINT(detail);
      EXPECT_EQ(errors.code(), 0);
    }
    total.field(0) = Value::Decimal(static_cast<double>(cents) / 100);
    out.RPT_PRINT(total);
    out.RPT_CLOSE(report);
    EXPECT_EQ(errors.code(), 0);
    EXPECT_FALSE(report.is_open());
    return File("REPORT.TXT");
  }

  // The second line is padded to 67 columns because the bank field starts at column 48 and is 20
  // wide, and its unused part prints as blanks.
  static std::string Header() {
    return Blanks(30) + "Transaction Report\n" +
           "\r" + Columns({{13, "Account No:"}, {26, "CHK1"}, {41, "Bank:"}, {48, "First Savings"}}, 67) + "\n" +
           "\r" + Blanks(34) + " 1/01/90\n\n" +
           "\rDate      Chk #  Payee                           Amount     Cn  Account\n" +
           "\r--------  -----  ------------------------------  ---------  --  ---------------\n\n\r\r";
  }
  // Builds the expected line without the engine's pictures, from the same formulas as Run(). For i
  // = 2 the date is 1/03/90, the check number 1002, the amount -2.50 and the cancel flag blank.
  static std::string Detail(int i) {
    char date[16], amount[16];
    std::snprintf(date, sizeof date, " 1/%02d/90", 1 + i % 28);
    std::snprintf(amount, sizeof amount, "%9.2f", -i * 1.25);
    return Columns({{1, date}, {11, std::to_string(1000 + i)}, {18, "Payee " + std::to_string(i)},
                    {50, amount}, {61, i % 2 ? "Y" : " "}, {65, "Food"}},
                   79) +
           "\n\r\r";
  }
  static std::string Total(double total) {
    char amount[16];
    std::snprintf(amount, sizeof amount, "%9.2f", total);
    return "\n\r" + Blanks(41) + "Total:  " + amount + "\n\r\r";
  }
  // The feeds fill the unused body lines of the page and go between the leading "\r" and the
  // footer's own image. A full page has none.
  static std::string Footer(int line_feeds) { return "\r" + std::string(static_cast<size_t>(line_feeds), '\n') + "\n\r\f\r\r"; }
  static std::string Details(int from, int to) {
    std::string s;
    for (int i = from; i <= to; ++i) s += Detail(i);
    return s;
  }
};

// Page 2 holds 1 detail and 2 total lines, so 51 - 3 = 48 feeds bring the footer to its place. The
// total is 1.25 times the sum of 1 to 52, which is 1378, hence 1722.50.
TEST_F(TransactionReportTest, FiftyOneDetailsAPage) {
  // 52: the 52nd starts page 2 after the footer; the totals follow it.
  EXPECT_EQ(Run(52), Header() + Details(1, 51) + Footer(0) + Header() + Detail(52) + Total(-1722.50) + Footer(48));
  EXPECT_EQ(PAGE.Long(), 2);
  // LINE names the next line to print: the page has used 59 lines, so it stands at 60.
  EXPECT_EQ(LINE.Long(), 60);  // 7 header lines, 1 detail, 2 total lines, 48 feeds, the footer
}

// The 51 details fill the page exactly, and the break waits until the total needs room. Page 2
// then has only the 2 total lines, leaving 51 - 2 = 49 feeds.
TEST_F(TransactionReportTest, APageBreakJustBeforeTheTotals) {
  EXPECT_EQ(Run(51), Header() + Details(1, 51) + Footer(0) + Header() + Total(-1657.50) + Footer(49));
  EXPECT_EQ(PAGE.Long(), 2);
}

// The header comes from the open and not from the first detail, so an empty report still has a
// complete page.
TEST_F(TransactionReportTest, NoTransactions) {
  EXPECT_EQ(Run(0), Header() + Total(0) + Footer(49));
  EXPECT_EQ(PAGE.Long(), 1);
}

// A small report whose header shows the page number and whose details
// show the line number they are printed on.
constexpr Picture kNumber = Pic("@n3");
const DetailDecl kPagedHeader{"Page ___\n", 1, {{5, 3, &kNumber}}};
const DetailDecl kLineDetail{"line ___\n", 1, {{5, 3, &kNumber}}};
const DetailDecl kBigDetail{"1\n2\n3\n4\n", 4, {}};
const DetailDecl kPagedFooter{"end\f", 1, {}};
// With only 2 body lines a page, the third one-line detail already forces a break.
const ReportDecl kPaged{2, &kPagedHeader, &kPagedFooter};

class PagingTest : public ReportFixture {};

TEST_F(PagingTest, PageAndLineNumbers) {
  Report report(kPaged, vars);
  report.header()->Source(0, PAGE.ref());
  ReportDetail line(kLineDetail, &report);
  line.Source(0, LINE.ref());
  REPORT_DEVICE = "P.TXT";
  out.RPT_OPEN(report);
  EXPECT_EQ(LINE.Long(), 2);
  for (int i = 0; i < 3; ++i) out.RPT_PRINT(line);
  // Printing the header counts PAGE up and starts LINE afresh. The close therefore sees an empty
  // body and feeds 2 lines, and LINE ends at 2 + 2 + 1 = 5.
  out.RPT_PRINT(*report.header());  // a page header on request: page 3
  out.RPT_CLOSE(report);
  EXPECT_EQ(File("P.TXT"),
            "Page   1\nline   2\nline   3\n"
            "\rend\f"
            "Page   2\nline   2\n"
            "Page   3\n"  // the header printed by itself does not end the page
            "\r\n\nend\f");
  EXPECT_EQ(PAGE.Long(), 3);
  EXPECT_EQ(LINE.Long(), 5);
}

// Four lines can never fit a body of two, so breaking first would only waste a page. The detail is
// printed whole where it stands.
TEST_F(PagingTest, ADetailLongerThanThePageIsNotPrecededByAnEmptyPage) {
  Report report(kPaged, vars);
  report.header()->Source(0, PAGE.ref());
  ReportDetail big(kBigDetail, &report), line(kLineDetail, &report);
  line.Source(0, LINE.ref());
  REPORT_DEVICE = "P.TXT";
  out.RPT_OPEN(report);
  out.RPT_PRINT(big);
  out.RPT_PRINT(line);  // the page is over its length: no footer, a new page
  out.RPT_CLOSE(report);
  EXPECT_EQ(File("P.TXT"), "Page   1\n1\n2\n3\n4\nPage   2\nline   2\n\r\nend\f");
}

TEST_F(PagingTest, WithoutPagingTheFooterFollowsTheLastLine) {
  // A page length of 0 turns paging off: five details cause no break, and the close adds no feeds
  // before the footer. No field has a source or a value here, so the "___" of the images comes out
  // unchanged.
  const ReportDecl plain{0, &kPagedHeader, &kPagedFooter};
  Report report(plain, vars);
  ReportDetail line(kLineDetail, &report);
  REPORT_DEVICE = "P.TXT";
  out.RPT_OPEN(report);
  for (int i = 0; i < 5; ++i) out.RPT_PRINT(line);
  out.RPT_CLOSE(report);
  const std::string l = "line ___\n";
  EXPECT_EQ(File("P.TXT"), "Page ___\n" + l + l + l + l + l + "\rend\f");
}

// One line of "x" between an empty header and footer, to see where the
// output went.
const DetailDecl kX{"x\n", 1, {}};
const DetailDecl kEnd{"end\n", 1, {}};
// There is no header, so nothing is printed until the first detail. The close puts a "\r" before
// the footer, which is why the expected texts end in "\rend\n".
const ReportDecl kSimple{0, nullptr, &kEnd};

class OutputNameTest : public ReportFixture {
 protected:
  // Prints the report to the name; gives the error code of the open.
  int Print(const char* name) {
    REPORT_DEVICE = name;
    Report report(kSimple, vars);
    ReportDetail x(kX, &report);
    out.RPT_OPEN(report);
    // Taken at once, since the print and the close below set the error state again.
    const int opened = errors.code();
    out.RPT_PRINT(x);
    out.RPT_CLOSE(report);
    return opened;
  }
};

TEST_F(OutputNameTest, FilesArePlacedOrAppendedTo) {
  struct Case {
    const char* name;
    const char* before;  // nullptr: no such file
    const char* file;
    const char* after;
  } const cases[] = {
      {"OUT.TXT", "old\n", "OUT.TXT", "x\n\rend\n"},
      {"out.txt   ", nullptr, "out.txt", "x\n\rend\n"},
      {"+OUT.TXT", "old\n", "OUT.TXT", "old\nx\n\rend\n"},
      {"+  NEW.TXT", nullptr, "NEW.TXT", "x\n\rend\n"},
      {"*OUT.TXT", "old\n", "OUT.TXT", "x\n"},
      {"*+OUT.TXT", "old\n", "OUT.TXT", "old\nx\n"},
  };
  // A leading "+" keeps the old contents and adds to them, a leading "*" leaves out the footer,
  // and "*+" does both. Blanks after the sign or at the end of the name are not part of the file
  // name.
  for (const Case& c : cases) {
    // A new file system is assigned into the same object, so the report engine built over it sees
    // the empty state and no case inherits another's file.
    fs = FakeFileSystem("/data");
    if (c.before) SetFile(c.file, c.before);
    EXPECT_EQ(Print(c.name), 0) << c.name;
    EXPECT_EQ(File(c.file), c.after) << c.name;
    EXPECT_TRUE(open_files.entries().empty()) << c.name;
    EXPECT_TRUE(fake_printer.jobs.empty()) << c.name;
  }
}

TEST_F(OutputNameTest, ThePrinterAndTheConsole) {
  for (const char* name : {"", "LPT1", "lpt1:", "PRN", "  "}) {
    // Each name must produce one job of its own, ended by the close. A blank name counts as the
    // printer.
    fake_printer.jobs.clear();
    Print(name);
    ASSERT_EQ(fake_printer.jobs.size(), 1u) << '"' << name << '"';
    EXPECT_EQ(fake_printer.jobs[0], "x\n\rend\n");
  }
  EXPECT_TRUE(fs.AllFiles().empty());

  video.SetCursor(0, 0);
  Print("CON");
  EXPECT_EQ(display.Text(1).substr(0, 3), "x  ");
  EXPECT_EQ(display.Text(2).substr(0, 3), "end");
  EXPECT_TRUE(fs.AllFiles().empty());
}

TEST_F(OutputNameTest, ATextGoesToThePrinterWhileAReportIsOpenToAFile) {
  REPORT_DEVICE = "OUT.TXT";
  Report report(kSimple, vars);
  ReportDetail x(kX, &report);
  // Without a report behind it, this detail goes to the standard printer even while another report
  // is open to a file.
  ReportDetail loose(kX);  // free-standing
  out.RPT_OPEN(report);
  out.RPT_PRINT(x);
  out.RPT_PRINT("to the printer\r\n");
  out.RPT_PRINT(loose);
  out.RPT_PRINT(x);
  out.RPT_CLOSE(report);
  EXPECT_EQ(File("OUT.TXT"), "x\nx\n\rend\n");
  // The text and the loose detail share one print job, which no report close ends, so it has to be
  // finished here before the jobs can be compared.
  EXPECT_EQ(printer.Finish(), 0);
  ASSERT_EQ(fake_printer.jobs.size(), 1u);
  EXPECT_EQ(fake_printer.jobs[0], "to the printer\r\nx\n");
}

TEST_F(OutputNameTest, TheOutputIsInTheOpenFilesListWhileOpen) {
  REPORT_DEVICE = "OUT.TXT";
  {
    Report report(kSimple, vars);
    out.RPT_OPEN(report);
    ASSERT_EQ(open_files.entries().size(), 1u);
    EXPECT_EQ(open_files.entries()[0].path, "/data/OUT.TXT");
    EXPECT_EQ(open_files.entries()[0].kind, OpenFiles::Kind::kReport);

    // A second report on the same file while the first is open.
    Report second(kSimple, vars);
    // The refused open leaves the first report as it was. Printing to the second then gives an
    // invalid handle error and adds nothing to the file.
    out.RPT_OPEN(second);
    EXPECT_EQ(errors.code(), err::kFileAlreadyOpen);
    EXPECT_FALSE(second.is_open());
    out.RPT_PRINT(*second.footer());
    EXPECT_EQ(errors.code(), dos::kInvalidHandle);
  }  // left open: let go of without a footer
  // Destroying the open report takes its entry off the list. The file stays empty because no
  // detail was printed and no footer is written on this path.
  EXPECT_TRUE(open_files.entries().empty());
  EXPECT_EQ(File("OUT.TXT"), "");
}

TEST_F(OutputNameTest, TheProgramsOwnFilesAreRefused) {
  SetFile("ZEPHTRAN.DAT", "data");
  SetFile("ZEPHTRAN.K01", "keys");
  fs.AddDirectory("/data/sub");
  // The spellings differ in case, in relative and absolute paths and in the append sign, so a
  // plain comparison of the typed name would miss some. Several of these files do not exist, and
  // the file count below proves that a refusal does not create them.
  for (const char* name : {"ZEPHTRAN.K01", "./ZEPHTRAN.DAT", "zephtran.dat", "sub/../ZEPHTRAN.DAT",
                           "/data/ZEPHTEMP", "+ZEPHTRAN.DAT", "TALMORE.HLP", "bramble.dmp", "ZEPHPAY.LOG"}) {
    EXPECT_EQ(Print(name), dos::kAccessDenied) << name;
    EXPECT_NE(out.open_failure().find("is a file of the program"), std::string::npos) << out.open_failure();
  }
  EXPECT_EQ(File("ZEPHTRAN.DAT"), "data");
  EXPECT_EQ(File("ZEPHTRAN.K01"), "keys");
  EXPECT_EQ(fs.AllFiles().size(), 2u);
  EXPECT_TRUE(fake_printer.jobs.empty());

  // A data file the program has open elsewhere.
  SetFile("/books/ZEPHTRAN.DAT", "other data");
  // Outside the data directory it is the entry in the open files list that blocks the name, hence
  // a different error code from the one above.
  open_files.Add("/books/ZEPHTRAN.DAT", OpenFiles::Kind::kData);
  EXPECT_EQ(Print("/books/ZEPHTRAN.DAT"), err::kFileAlreadyOpen);
  EXPECT_EQ(File("/books/ZEPHTRAN.DAT"), "other data");
  // The same name in another directory is only a name.
  fs.AddDirectory("/elsewhere");
  EXPECT_EQ(Print("/elsewhere/ZEPHTRAN.K01"), 0);
  EXPECT_EQ(File("/elsewhere/ZEPHTRAN.K01"), "x\n\rend\n");
}

TEST_F(OutputNameTest, AFileThatCannotBeCreatedIsNoSilentFallback) {
  // The failure must reach the caller as a code and a message, with no print job started in its
  // place.
  EXPECT_EQ(Print("NODIR/OUT.TXT"), dos::kPathNotFound);
  EXPECT_EQ(out.open_failure(), "NODIR/OUT.TXT: PATH NOT FOUND");
  EXPECT_TRUE(fake_printer.jobs.empty());
  EXPECT_FALSE(fake_printer.job_open());

  // Where nobody can be told, the report may go to the printer instead.
  out.set_fallback_to_printer(true);
  Report report(kSimple, vars);
  out.RPT_OPEN(report);
  // With the fallback on, the error is still set although the report is open, so the code alone
  // does not tell whether printing can go on.
  EXPECT_EQ(errors.code(), dos::kPathNotFound);
  EXPECT_TRUE(report.is_open());
  out.RPT_CLOSE(report);
  ASSERT_EQ(fake_printer.jobs.size(), 1u);
  EXPECT_EQ(fake_printer.jobs[0], "\rend\n");
  EXPECT_TRUE(fs.AllFiles().empty());
}

TEST_F(OutputNameTest, AFailedWriteSetsTheErrorAndTheReportGoesOn) {
  REPORT_DEVICE = "OUT.TXT";
  Report report(kSimple, vars);
  ReportDetail x(kX, &report);
  out.RPT_OPEN(report);
  out.RPT_PRINT(x);
  // The detail is still in the buffer, so the first write to fail is the one made by the close.
  // The report must end up closed and off the list all the same.
  fs.FailNthWrite(1, dos::kUnknownError);
  out.RPT_CLOSE(report);  // the buffered bytes are written here
  EXPECT_EQ(errors.code(), dos::kUnknownError);
  EXPECT_FALSE(report.is_open());
  EXPECT_TRUE(open_files.entries().empty());
}

}  // namespace
}  // namespace bramble
