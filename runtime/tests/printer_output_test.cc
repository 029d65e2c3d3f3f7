// Reports on the standard printer: jobs, the check form, printer trouble.

#include <cerrno>
#include <deque>
#include <stdexcept>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "runtime/run_windows.h"
#include "runtime/tests/report_fixture.h"
#include "runtime/tests/scripted_keys.h"
#include "screen/picture_compiler.h"

namespace bramble {
namespace {

// Answers the critical-error window from a script and records what it was
// asked.
class ScriptedCritical final : public CriticalHandler {
 public:
  CriticalAnswer Ask(const CriticalError& e) override {
    asked.push_back(CriticalSecondLine(e));
    if (answers.empty()) throw std::runtime_error("no answer left");
    const CriticalAnswer a = answers.front();
    answers.pop_front();
    return a;
  }
  std::deque<CriticalAnswer> answers;
  std::vector<std::string> asked;
};

// The check form: 21 lines, fields at their columns.
constexpr Picture kCheckDate = Pic("@d3");
constexpr Picture kCheckAmount = Pic("@n*10.2");

std::string Line(int width) { return "\r" + std::string(static_cast<size_t>(width), ' '); }

const std::string kCheckImage = "\n" + Line(79) + "\n\n" + Line(79) + "\n\n\n" + Line(79) + "\n\n" + Line(70) +
                                "\n\n" + Line(40) + "\n" + Line(35) + "\n" + Line(36) + "\n" + Line(36) + "\n\n" +
                                Line(45) + "\n\n\n\n\n\n\r\r";
// Offsets: each line's CR, then its columns from 1.
constexpr uint16_t kL2 = 2, kL4 = kL2 + 79 + 2 + 1, kL7 = kL4 + 79 + 3 + 1, kL9 = kL7 + 79 + 2 + 1,
                   kL11 = kL9 + 70 + 2 + 1, kL12 = kL11 + 40 + 1 + 1, kL13 = kL12 + 35 + 1 + 1,
                   kL14 = kL13 + 36 + 1 + 1, kL16 = kL14 + 36 + 2 + 1;
const DetailDecl kCheck{kCheckImage,
                        21,
                        {{kL2 + 75, 4},
                         {kL4 + 68, 11, &kCheckDate},
                         {kL7 + 10, 30},
                         {kL7 + 69, 10, &kCheckAmount},
                         {kL9 + 5, 65},
                         {kL11 + 10, 30},
                         {kL12 + 10, 25},
                         {kL13 + 10, 26},
                         {kL14 + 10, 26},
                         {kL16 + 5, 40}}};
const DetailDecl kCr{"\r", 1, {}};
const ReportDecl kCheckReport{0, &kCr, &kCr};
const ReportDecl kBare{0, nullptr, nullptr};

class PrinterOutputTest : public ReportFixture {
 protected:
  // A check run: a lone CR on its own report, then the check report with
  // the checks, a CR, and the close.
  void CheckRun(const std::vector<double>& amounts) {
    {
      Report prime(kBare);
      ReportDetail cr(kCr, &prime);
      out.RPT_OPEN(prime);
      out.RPT_PRINT(cr);
      out.RPT_CLOSE(prime);
    }
    Report report(kCheckReport);
    ReportDetail check(kCheck, &report);
    out.RPT_OPEN(report);
    for (double a : amounts) {
      check.field(0) = "1001";
      check.field(1) = Value::Long(69404);  // 5 January 1991
      check.field(2) = "City Power";
      check.field(3) = Value::Decimal(a);
      check.field(4) = "words";
      check.field(5) = "City Power";
      check.field(6) = "PO Box 12";
      check.field(7) = "Springfield, IL  62704";
      check.field(9) = "March";
      out.RPT_PRINT(check);
    }
    out.RPT_PRINT("\r");
    out.RPT_CLOSE(report);
  }
  static std::string Check(const char* amount) {
    auto at = [](int col, const std::string& text, int width) {
      std::string l(static_cast<size_t>(width), ' ');
      l.replace(static_cast<size_t>(col - 1), text.size(), text);
      return "\r" + l;
    };
    return "\n" + at(76, "1001", 79) + "\n\n" + at(69, "JAN  5,1991", 79) + "\n\n\n" +
           at(11, "City Power", 79).replace(70, 10, amount) + "\n\n" + at(6, "words", 70) + "\n\n" +
           at(11, "City Power", 40) + "\n" + at(11, "PO Box 12", 35) + "\n" + at(11, "Springfield, IL  62704", 36) +
           "\n" + at(11, "", 36) + "\n\n" + at(6, "March", 45) + "\n\n\n\n\n\n\r\r";
  }
  ScriptedCritical critical;
};

TEST_F(PrinterOutputTest, ACheckRunIsOneJob) {
  EXPECT_EQ(CheckDetail(kCheck), "");
  CheckRun({123.45, 0.5});
  ASSERT_EQ(fake_printer.jobs.size(), 1u);
  // The lone CR (and the CR of its close) go ahead of the check report.
  EXPECT_EQ(fake_printer.jobs[0], "\r\r" "\r" + Check("****123.45") + Check("******0.50") + "\r" "\r\r");
  int line_feeds = 0;
  for (char c : Check("x")) line_feeds += c == '\n';
  EXPECT_EQ(line_feeds, 21);
}

TEST_F(PrinterOutputTest, CarriageReturnsAloneMakeNoJob) {
  Report prime(kBare);
  ReportDetail cr(kCr, &prime);
  out.RPT_OPEN(prime);
  out.RPT_PRINT(cr);
  out.RPT_CLOSE(prime);
  EXPECT_TRUE(fake_printer.jobs.empty());
  EXPECT_EQ(printer.Finish(), 0);  // dropped at the end: nothing to print
  EXPECT_TRUE(fake_printer.jobs.empty());
  EXPECT_FALSE(fake_printer.job_open());
}

TEST_F(PrinterOutputTest, AReportLeftOpenIsHandedOverAtTheEnd) {
  {
    Report report(kCheckReport);
    ReportDetail check(kCheck, &report);
    out.RPT_OPEN(report);
    out.RPT_PRINT(check);
  }  // left without its close, as when Ctrl+Esc stops the check run
  EXPECT_TRUE(fake_printer.jobs.empty());
  EXPECT_EQ(printer.Finish(), 0);
  ASSERT_EQ(fake_printer.jobs.size(), 1u);
  EXPECT_EQ(fake_printer.jobs[0], "\r" + std::string(kCheck.image));
}

TEST_F(PrinterOutputTest, RetryGoesOnWhereThePrinterStopped) {
  errors.set_critical_handler(&critical);
  critical.answers = {CriticalAnswer::kRetry, CriticalAnswer::kRetry};
  fake_printer.FailWrites(2, ENXIO, 10);  // takes 10 bytes, then is off line
  CheckRun({123.45});
  EXPECT_EQ(critical.asked, (std::vector<std::string>{"Printer off-line", "Printer off-line"}));
  ASSERT_EQ(fake_printer.jobs.size(), 1u);
  EXPECT_EQ(fake_printer.jobs[0], "\r\r" "\r" + Check("****123.45") + "\r" "\r\r");
  EXPECT_EQ(errors.code(), 0);
}

TEST_F(PrinterOutputTest, IgnoreDropsTheJobWithTheErrorSet) {
  errors.set_critical_handler(&critical);
  critical.answers = {CriticalAnswer::kIgnore};
  fake_printer.FailWrites(1, ENOSPC);
  Report report(kCheckReport);
  ReportDetail check(kCheck, &report);
  out.RPT_OPEN(report);
  // The printer gets bytes once the buffer is full: enough checks for that.
  int first_error = 0, errors_seen = 0;
  for (int i = 0; i < 200; ++i) {
    out.RPT_PRINT(check);
    if (errors.code() != 0) {
      if (first_error == 0) first_error = errors.code();
      ++errors_seen;
    }
  }
  EXPECT_EQ(critical.asked, (std::vector<std::string>{"Printer out of paper"}));
  EXPECT_EQ(first_error, dos::kUnknownError);
  EXPECT_GT(errors_seen, 1);  // every later line of the dropped job says so
  out.RPT_CLOSE(report);
  EXPECT_EQ(errors.code(), dos::kUnknownError);
  EXPECT_TRUE(fake_printer.jobs.empty());
  EXPECT_EQ(fake_printer.dropped, 1);

  // The next report is a job of its own again.
  CheckRun({1.00});
  EXPECT_EQ(fake_printer.jobs.size(), 1u);
}

TEST_F(PrinterOutputTest, ARefusedJobIsHandedOverAgainOrDropped) {
  errors.set_critical_handler(&critical);
  critical.answers = {CriticalAnswer::kRetry, CriticalAnswer::kIgnore};
  fake_printer.FailEndJobs(1, EIO);
  CheckRun({5.00});
  EXPECT_EQ(fake_printer.jobs.size(), 1u);
  EXPECT_EQ(errors.code(), 0);

  fake_printer.FailEndJobs(1, EIO);
  CheckRun({6.00});
  EXPECT_EQ(errors.code(), dos::kUnknownError);
  EXPECT_EQ(fake_printer.jobs.size(), 1u);
  EXPECT_EQ(critical.asked.size(), 2u);
}

TEST_F(PrinterOutputTest, WithoutTheWindowTroubleCountsAsIgnore) {
  fake_printer.FailEndJobs(1, EIO);
  CheckRun({5.00});
  EXPECT_EQ(errors.code(), dos::kUnknownError);
  EXPECT_TRUE(fake_printer.jobs.empty());
}

struct Ended {
  int code;
};

// The real window, answered with keys: Abort ends the program with exit
// code 2.
TEST_F(PrinterOutputTest, AbortEndsTheProgram) {
  ScriptedKeys keys;
  keys.display = &display;
  CriticalWindow window(screen, keys, [](int code) { throw Ended{code}; });
  errors.set_critical_handler(&window);
  keys.keys = {'a'};
  fake_printer.FailEndJobs(1, EIO);
  try {
    CheckRun({5.00});
    FAIL() << "not ended";
  } catch (const Ended& e) {
    EXPECT_EQ(e.code, 2);
  }
  ASSERT_EQ(keys.snapshots.size(), 1u);
  EXPECT_NE(keys.snapshots[0].find("Error on Printer"), std::string::npos) << keys.snapshots[0];
  EXPECT_NE(keys.snapshots[0].find("(I)gnore - Error is not Important"), std::string::npos);
}

}  // namespace
}  // namespace bramble
