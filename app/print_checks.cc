#include "app/print_checks.h"

#include <string>

#include "app/check_words.h"
#include "app/line_image.h"
#include "data/string_functions.h"
#include "platform/keycodes.h"
#include "screen/picture_compiler.h"

namespace bramble {
namespace {

constexpr Picture kCheckDate = Pic("@d3");       // JAN  5,1991
constexpr Picture kCheckAmount = Pic("@n*10.2");  // ****123.45

// The fields of the check form, by number.
enum CheckField : size_t { kCheckNo, kDate, kPayee, kAmount, kWords, kName, kAddress1, kAddress2, kAddress3, kComment };

// The check form: 21 lines, the fields at their columns (from 1).
LineImage CheckImage() {
  LineImage c;
  c.Text("\n");
  c.Text("\r").To(76).Field(4).Text("\n\n");                                     // line 2
  c.Text("\r").To(69).Field(11, &kCheckDate).Text("\n\n\n");                     // line 4
  c.Text("\r").To(11).Field(30).To(70).Field(10, &kCheckAmount).Text("\n\n");    // line 7
  c.Text("\r").To(6).Field(65).Text("\n\n");                                     // line 9
  c.Text("\r").To(11).Field(30).Text("\n");                                      // line 11
  c.Text("\r").To(11).Field(25).Text("\n");                                      // line 12
  c.Text("\r").To(11).Field(26).Text("\n");                                      // line 13
  c.Text("\r").To(11).Field(26).Text("\n\n");                                    // line 14
  c.Text("\r").To(6).Field(40).Text("\n\n\n\n\n\n");                             // line 16
  c.Text("\r\r");
  return c;
}

const DetailDecl& CheckForm() {
  static const LineImage image = CheckImage();
  static const DetailDecl decl{image.image(), 21, image.fields()};
  return decl;
}

// One carriage return, as a detail and as the checks' header and footer.
const DetailDecl kCarriageReturn{"\r", 0, {}};
const ReportDecl kBare{0, nullptr, nullptr};                                // the standard printer
const ReportDecl kCheckReport{0, &kCarriageReturn, &kCarriageReturn};     // no paging

struct KeyCopy {
  std::string account, cancel, check_no;  // upper case, as the key compares them
  int32_t date;
};

KeyCopy CopyOf(const TraRecord& t) {
  return {UPPER(t.ACCOUNT_NO.Text()), UPPER(t.CANCEL.Text()), UPPER(t.CHECK_NO.Text()), t.DATE.Long()};
}

bool SameKey(const KeyCopy& a, const KeyCopy& b) {
  return a.account == b.account && a.cancel == b.cancel && a.date == b.date && a.check_no == b.check_no;
}

// The payee and the address block of the check in the TRA buffer.
void FillCheck(Program& p, ReportDetail& form) {
  Checkbook& cb = p.cb;
  FileEngine& e = p.engine;
  cb.PAY.PAYEE_NO = cb.TRA.PAYEE_NO.Get();
  e.GET(cb.PAY_FILE, cb.PAY_PAYEE_NO_KEY);
  if (e.ERRORCODE() != 0) e.CLEAR(cb.PAY_FILE);
  form.field(kPayee) = cb.PAY.PAYEE.Get();
  form.field(kAmount) = cb.TRA.AMOUNT.Get();
  form.field(kWords) = CKWORDS(cb.TRA);
  const bool address1 = !CLIP(cb.PAY.ADDRESS1.Text()).empty();
  const bool address2 = !CLIP(cb.PAY.ADDRESS2.Text()).empty();
  const std::string city =
      (CLIP(cb.PAY.CITY.Text()) + ", " + cb.PAY.STATE.Text() + "  " + cb.PAY.ZIP.Text()).substr(0, 26);
  form.field(kName) = address1 ? cb.PAY.PAYEE.Text() : "";
  form.field(kAddress1) = cb.PAY.ADDRESS1.Get();
  form.field(kAddress2) = !address1 ? "" : address2 ? cb.PAY.ADDRESS2.Text() : city;
  form.field(kAddress3) = address1 && address2 ? city : "";
}

// Reads the next transaction of the key; false when there is none.
bool NextMatching(Program& p, const KeyCopy& key, ReportDetail& form) {
  FileEngine& e = p.engine;
  if (e.Eof(p.cb.TRA_FILE)) return false;
  e.NEXT(p.cb.TRA_FILE);
  if (e.ERRORCODE() != 0 || !SameKey(CopyOf(p.cb.TRA), key)) return false;
  FillCheck(p, form);
  return true;
}

// Keys typed while the checks print: true for Ctrl+Esc; others are dropped.
bool StopPressed(Program& p) {
  p.fields.keys().PollSignals();
  while (p.fields.KEYBOARD() != 0) {
    p.fields.ASK();
    if (p.fields.KEYCODE() == kCtrlEsc) return true;
  }
  return false;
}

}  // namespace

void PRINT_CHECKS(Program& p) {
  Checkbook& cb = p.cb;
  FileEngine& e = p.engine;
  ReportOutput& out = p.reports;

  const KeyCopy key = CopyOf(cb.TRA);
  const std::string account = cb.TRA.ACCOUNT_NO.Text(), cancel = cb.TRA.CANCEL.Text();
  const std::string check_no = cb.TRA.CHECK_NO.Text();
  e.CLEAR(cb.TRA_FILE);
  cb.TRA.ACCOUNT_NO = account;
  cb.TRA.CANCEL = cancel;
  cb.TRA.DATE = key.date;
  cb.TRA.CHECK_NO = check_no;
  {
    Report bare(kBare);  // puts the printer's head at the margin
    ReportDetail cr(kCarriageReturn, &bare);
    out.RPT_OPEN(bare);
    out.RPT_PRINT(cr);
    out.RPT_CLOSE(bare);
  }

  Report checks(kCheckReport);
  ReportDetail form(CheckForm(), &checks), cr(kCarriageReturn, &checks);
  form.Source(kCheckNo, cb.TRA.CHECK_NO.ref());
  form.Source(kDate, cb.TRA.DATE.ref());
  form.Source(kComment, cb.TRA.COMMENT.ref());
  e.SET(cb.TRA_CHECK_NO_KEY, cb.TRA_CHECK_NO_KEY);
  bool more = NextMatching(p, key, form);
  out.RPT_OPEN(checks);
  for (; more; more = NextMatching(p, key, form)) {
    out.RPT_PRINT(form);
    if (StopPressed(p)) break;
  }
  if (!more) {
    out.RPT_PRINT(cr);
    if (!StopPressed(p)) {
      out.RPT_CLOSE(checks);
      return;
    }
  }
  // Stopped: the checks printed so far go to the printer, without the
  // report's close.
  out.Abandon(checks);
  (void)p.printer.EndJob();
}

}  // namespace bramble
