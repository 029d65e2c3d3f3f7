#include "app/report_run.h"

#include <cmath>
#include <string>

#include "app/notice_window.h"
#include "app/seldev.h"
#include "app/transaction_report.h"
#include "app/window_frame.h"
#include "data/date_time.h"
#include "data/string_functions.h"
#include "platform/keycodes.h"
#include "runtime/console_output.h"
#include "runtime/report_file_check.h"
#include "screen/picture_compiler.h"
#include "screen/rle.h"

namespace bramble {
namespace {

constexpr Picture kCount = Pic("@n7");
constexpr char kAborted[] = "Aborted; press any key.";
constexpr int kRefreshMs = 100;  // the progress shows while the report prints

// A report of one carriage return and nothing else, written to the device
// before the report proper (it puts a printer's head at the margin).
const DetailDecl kCarriageReturn{"\r", 0, {}};
const ReportDecl kBare{0, nullptr, nullptr};

// "Ready to Print..."; false after Esc (or when no key will ever come).
bool Confirmed(Program& p) {
  ShowNotice(p, {9, 24, 8, 34, {{3, "Ready to Print..."}, {5, "Press <ESC> to Abort,"}, {6, "or any key to continue."}}});
  return !p.fields.keys().ended() && p.fields.KEYCODE() != kEsc;
}

// The bottom line: "Press any key to continue.", or the message centred
// over it; waits for one key. The console goes on where it stood.
void BottomLine(Program& p, std::string_view message = {}) {
  ScreenBuilder s(1, 80, kBottomLineColor);
  s.At(25, 1);
  const int field = s.String(1, 28, 26);
  s.Text(1, 28, "Press any key to continue.");
  const ScreenDef def = s.Build();
  const int row = p.video.cursor_row(), col = p.video.cursor_col();
  ScreenScope scope(p.screen);
  p.screen.OPEN_SCREEN(def);
  p.screen.SETCURSOR();
  if (!message.empty()) ScreenVar(p.screen, def, field).Assign(Value::Text(CENTER(message, 26)));
  p.fields.ASK();
  p.screen.CLOSE_SCREEN(def);
  p.video.SetCursor(row, col);
}

struct ProgressWindow {
  ScreenDef def;
  int on_file = -1, reviewed = -1, printed = -1;  // the entries of the counts
};

ProgressWindow BuildProgress() {
  constexpr uint8_t kTitle = 0x1E, kLabel = 0x1B;
  ProgressWindow w;
  ScreenBuilder s(9, 40, 0x1F);
  s.At(9, 21);
  s.RleText(1, 1, BoxImage(9, 40, BoxStyle::kDouble));
  s.RleText(3, 1, FrameLine('\xCC', '\xCD', '\xB9', 40));
  s.Text(2, 10, "Printing in Progress...").Color(kTitle);
  s.Text(4, 5, "Total Records on File :").Color(kLabel);
  s.Text(5, 5, "Total Records Reviewed:").Color(kLabel);
  s.Text(6, 5, "Total Records Printed :").Color(kLabel);
  w.on_file = s.PictureString(4, 30, kCount);
  w.reviewed = s.PictureString(5, 30, kCount);
  w.printed = s.PictureString(6, 30, kCount);
  s.Text(8, 10, "<ESC> to Abort Report.").Color(kTitle);
  w.def = s.Build();
  return w;
}

// The field's bytes are the text (upper case, as wide) in any letter case,
// as the keys compare.
bool SameNoCase(const Field& f, const std::string& upper) {
  const VarRef& r = f.ref();
  if (upper.size() != r.width) return false;
  for (size_t i = 0; i < upper.size(); ++i) {
    const uint8_t c = r.data[i];
    if ((c >= 'a' && c <= 'z' ? c - 32 : c) != static_cast<uint8_t>(upper[i])) return false;
  }
  return true;
}

class ReportRun {
 public:
  ReportRun(Program& p, const ReportKind& k)
      : p_(p), k_(k), cb_(p.cb), e_(p.engine),
        report_(TransactionReport(), {{}, {}, p.cb.REPORT_DEVICE.ref()}),
        line_(TransactionLine(), &report_), total_(TotalLines(), &report_), console_(p.screen) {
    line_.Source(report_field::kDate, cb_.TRA.DATE.ref());
    line_.Source(report_field::kCheckNo, cb_.TRA.CHECK_NO.ref());
    line_.Source(report_field::kCancel, cb_.TRA.CANCEL.ref());
  }

  void Run();

 private:
  bool OpenedBare();
  void ReadBank();
  bool NextQualifying();
  bool Passes() const;
  bool Aborted();
  // The counts in the progress window (written when the screen is shown:
  // at each refresh and before each key).
  void ShowCounts();
  void DateForNextPage(int lines);
  void CannotWrite(const std::string& why);
  void End();

  Program& p_;
  const ReportKind& k_;
  Checkbook& cb_;
  FileEngine& e_;
  Report report_;
  ReportDetail line_, total_;
  ConsoleScreen console_;
  ProgressWindow progress_;
  bool progress_open_ = false;
  bool cached_ = false;  // the payees and spending accounts are held in memory
  std::string account_, account_key_;  // the selected account; upper case, as the key compares
  int32_t on_file_ = 0, reviewed_ = 0, printed_ = 0;
  int64_t amount_cents_ = 0;  // the signed amount of the transaction in the buffer
  int64_t total_cents_ = 0;
  int64_t last_refresh_ms_ = 0;
};

void ReportRun::Run() {
  if (ParseOutputName(cb_.REPORT_DEVICE.Text()).device == OutputName::Device::kConsole) {
    console_.Open();
  } else {
    progress_ = BuildProgress();
    p_.screen.OPEN_SCREEN(progress_.def);
    p_.screen.SETCURSOR();
    progress_open_ = true;
    on_file_ = e_.RECORDS(cb_.TRA_FILE);
    ShowCounts();
  }
  p_.display.Refresh();
  last_refresh_ms_ = p_.clock.MonotonicMs();

  account_ = cb_.TRA.ACCOUNT_NO.Text();
  account_key_ = UPPER(account_);
  e_.CLEAR(cb_.TRA_FILE);
  cb_.TRA.ACCOUNT_NO = account_;
  if (!OpenedBare()) return CannotWrite(p_.reports.open_failure());
  // Every line looks up its payee and spending account: both files are
  // held in memory while the report runs (the engine's buffering).
  e_.CACHE(cb_.PAY_FILE);
  e_.CACHE(cb_.PAY_PAYEE_NO_KEY, 1);
  e_.CACHE(cb_.ACN_FILE);
  e_.CACHE(cb_.ACN_ACCNT_NO_KEY, 1);
  cached_ = true;
  // The account's first transaction in date order: date 0, no check number.
  e_.SET(cb_.TRA_DATE_KEY, cb_.TRA_DATE_KEY);
  ReadBank();
  bool more = NextQualifying();
  p_.reports.RPT_OPEN(report_);
  if (!report_.is_open()) return CannotWrite(p_.reports.open_failure());

  for (; more; more = NextQualifying()) {
    p_.reports.RPT_PRINT(line_);
    if (Aborted()) return End();
    total_cents_ += amount_cents_;
    DateForNextPage(line_.lines());
  }
  DateForNextPage(total_.lines());
  total_.field(report_field::kTotal) = Value::Decimal(static_cast<double>(total_cents_) / 100.0);
  p_.reports.RPT_PRINT(total_);
  if (Aborted()) return End();
  ShowCounts();
  BottomLine(p_);
  p_.reports.RPT_CLOSE(report_);
  End();
}

bool ReportRun::OpenedBare() {
  Report bare(kBare, {{}, {}, cb_.REPORT_DEVICE.ref()});
  ReportDetail cr(kCarriageReturn, &bare);
  p_.reports.RPT_OPEN(bare);
  if (!bare.is_open()) return false;
  p_.reports.RPT_PRINT(cr);
  p_.reports.RPT_CLOSE(bare);
  return true;
}

void ReportRun::ReadBank() {
  cb_.SYS.ACCOUNT_NO = account_;
  e_.GET(cb_.SYS_FILE, cb_.SYS_ACCOUNT_KEY);
  if (e_.ERRORCODE() != 0) e_.CLEAR(cb_.SYS_FILE);
  ReportDetail& h = *report_.header();
  h.field(report_field::kAccount) = Value::Text(account_);
  h.field(report_field::kBank) = cb_.SYS.BANK.Get();
  h.field(report_field::kReportDate) = Value::Long(Today(p_.clock));
}

bool ReportRun::NextQualifying() {
  for (;;) {
    if (e_.Eof(cb_.TRA_FILE)) return false;
    e_.NEXT(cb_.TRA_FILE);
    if (e_.ERRORCODE() != 0) return false;
    ++reviewed_;
    if (!SameNoCase(cb_.TRA.ACCOUNT_NO, account_key_)) return false;  // the next account's first

    cb_.PAY.PAYEE_NO = cb_.TRA.PAYEE_NO.Get();
    e_.GET(cb_.PAY_FILE, cb_.PAY_PAYEE_NO_KEY);
    if (e_.ERRORCODE() != 0) e_.CLEAR(cb_.PAY_FILE);
    line_.field(report_field::kPayee) = cb_.PAY.PAYEE.Get();
    const int64_t cents = std::llround(cb_.TRA.AMOUNT.Real() * 100);
    amount_cents_ = cb_.TRA.DEP_WITH.Text() == "D" ? cents : -cents;
    line_.field(report_field::kAmount) = Value::Decimal(static_cast<double>(amount_cents_) / 100.0);
    cb_.ACN.ACCOUNT_NO = cb_.TRA.ACCNT_NO.Get();
    e_.GET(cb_.ACN_FILE, cb_.ACN_ACCNT_NO_KEY);
    if (e_.ERRORCODE() != 0) e_.CLEAR(cb_.ACN_FILE);
    line_.field(report_field::kCategory) = cb_.ACN.ACCOUNT.Get();

    if (!Passes()) continue;
    ++printed_;
    return true;
  }
}

bool ReportRun::Passes() const {
  if (k_.match != nullptr && (cb_.TRA.*k_.match).Long() != (cb_.*k_.selected).Long()) return false;
  if (k_.dated) {
    const int32_t date = cb_.TRA.DATE.Long();
    if (date < cb_.BEGIN_DATE.Long() || date > cb_.END_DATE.Long()) return false;
  }
  return true;
}

// The keys typed while the report prints: Esc or Ctrl+Esc end it, any
// other pauses it until a further key.
bool ReportRun::Aborted() {
  p_.fields.keys().PollSignals();  // Ctrl+Break shows the stop window now
  if (const int64_t now = p_.clock.MonotonicMs(); now - last_refresh_ms_ >= kRefreshMs) {
    ShowCounts();
    p_.display.Refresh();
    last_refresh_ms_ = now;
  }
  while (p_.fields.KEYBOARD() != 0) {
    ShowCounts();
    p_.fields.ASK();
    const int32_t key = p_.fields.KEYCODE();
    if (key == kEsc || key == kCtrlEsc) {
      BottomLine(p_, kAborted);
      p_.reports.RPT_CLOSE(report_);
      return true;
    }
    BottomLine(p_);
  }
  return false;
}

void ReportRun::ShowCounts() {
  if (!progress_open_) return;
  ScreenVar(p_.screen, progress_.def, progress_.on_file).Assign(Value::Long(on_file_));
  ScreenVar(p_.screen, progress_.def, progress_.reviewed).Assign(Value::Long(reviewed_));
  ScreenVar(p_.screen, progress_.def, progress_.printed).Assign(Value::Long(printed_));
}

void ReportRun::DateForNextPage(int lines) {
  // The page header shows the date it is printed on; it is read again only
  // for the header that the next lines start.
  if (report_.body_lines() + lines > report_.decl().page_length) {
    report_.header()->field(report_field::kReportDate) = Value::Long(Today(p_.clock));
  }
}

void ReportRun::CannotWrite(const std::string& why) {
  p_.fields.BEEP();
  ShowNotice(p_,
             {15, 16, 6, 50, {{2, "ERROR!"}, {3, "The report cannot be written:"}, {4, why}, {5, "Press any key."}}});
  End();
}

void ReportRun::End() {
  if (progress_open_) p_.screen.CLOSE_SCREEN(progress_.def);
  progress_open_ = false;
  console_.Close();
  if (cached_) {
    for (DataFile* f : {&cb_.PAY_FILE, &cb_.ACN_FILE}) e_.UNCACHE(*f);
    for (Key* k : {&cb_.PAY_PAYEE_NO_KEY, &cb_.ACN_ACCNT_NO_KEY}) e_.UNCACHE(*k);
    cached_ = false;
  }
  e_.CLEAR(cb_.TRA_FILE);
}

}  // namespace

void RunReport(Program& p, const ReportKind& kind) {
  ScreenScope scope(p.screen);
  kind.selection(p);  // leaving it with Esc keeps what it holds
  SELDEV(p);
  if (!Confirmed(p)) return;
  ReportRun(p, kind).Run();
}

}  // namespace bramble
