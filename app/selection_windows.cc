/*
 * Asks the questions of a transaction report in one small window, drawn and run from a description
 * of its fields. The entries are bound to shared record buffers and date variables, so the answers
 * land there directly. When a field is completed, its number picks the entry to check: names and
 * numbers are looked up in their files, and dates must be nonzero. The account number stays in the
 * transaction buffer throughout, so each lookup has to preserve that buffer.
 */
#include "app/selection_windows.h"

#include <string_view>
#include <vector>

#include "app/lookup_lists.h"
#include "app/procedure_loop.h"
#include "app/select_lookup.h"
#include "app/window_frame.h"
#include "screen/picture_compiler.h"
#include "screen/rle.h"

namespace bramble {
namespace {

constexpr Picture kAccountText = Pic("@s10"), kPayeeText = Pic("@s30"), kSpendingText = Pic("@s15");
constexpr Picture kDate = Pic("@d1");

enum class Choice : uint8_t { kAccount, kPayee, kSpendingAccount, kBeginDate, kEndDate };

struct SelectionLabel {
  std::string_view text;
  int row, col;
};

// Its place in the entries vector fixes its field number: entry 0 is field 2, after the opening
// marker.
struct SelectionEntry {
  Choice what;
  std::vector<SelectionLabel> labels;
  int row, col;  // the entry field
};

// Positions count from the window's top left corner. The first marker sits just past the label of
// the bottom row, the last one just past its entry. In SEL_ACCOUNT the 15 characters of the label
// run from column 4 to 18, with the marker at 19; the 10-character entry runs from 21 to 30, with
// the last marker at 31.
struct SelectionKind {
  int height, width;
  std::string_view title;
  int title_col;             // on row 2
  int first_row, first_col;  // field 1, a position marker
  std::vector<SelectionEntry> entries;
  int last_row, last_col;    // the last field, a position marker
};

struct EntryShape {
  Field var;
  const Picture* picture;
  uint16_t options;
};

// Payee and spending account are edited in their own files' buffers, where the key read finds
// them; the account is edited in the transaction's buffer and must be copied over before its
// lookup.
EntryShape ShapeOf(Checkbook& cb, Choice what) {
  switch (what) {
    case Choice::kAccount: return {cb.TRA.ACCOUNT_NO, &kAccountText, entry_flag::kLeftJustify};
    case Choice::kPayee: return {cb.PAY.PAYEE, &kPayeeText, entry_flag::kLeftJustify};
    case Choice::kSpendingAccount: return {cb.ACN.ACCOUNT, &kSpendingText, entry_flag::kLeftJustify};
    case Choice::kBeginDate: return {cb.BEGIN_DATE, &kDate, 0};
    case Choice::kEndDate: return {cb.END_DATE, &kDate, 0};
  }
  return {cb.TRA.ACCOUNT_NO, &kAccountText, 0};
}

ScreenDef SelectionScreen(Checkbook& cb, const SelectionKind& k) {
  ScreenBuilder s(k.height, k.width, 0x4F);
  s.RleText(1, 1, BoxImage(k.height, k.width, BoxStyle::kDouble));
  s.RleText(3, 1, FrameLine('\xCC', '\xCD', '\xB9', k.width));
  s.Text(2, k.title_col, k.title);
  for (const SelectionEntry& e : k.entries) {
    for (const SelectionLabel& l : e.labels) s.Text(l.row, l.col, l.text);
  }
  // Markers and entries are numbered in the order they are added, so the opening marker, the
  // entries and the closing marker must stay in this order; texts take no number.
  s.Marker(k.first_row, k.first_col);
  for (const SelectionEntry& e : k.entries) {
    const EntryShape shape = ShapeOf(cb, e.what);
    s.Entry(e.row, e.col, *shape.picture, shape.var.ref()).AddFlags(shape.options);
  }
  s.Marker(k.last_row, k.last_col);
  return s.Build();
}

// The lookups keep the report's account number: the lists and the forms
// they open read transactions into the same buffer.
Step Lookup(Program& p, Choice what, int field) {
  Checkbook& cb = p.cb;
  // Record 0 restores only the buffer's bytes: it holds a typed number here, not a transaction to
  // be read again.
  const std::vector<KeptRecord> keep = {{&cb.TRA_FILE, 0}};
  switch (what) {
    case Choice::kAccount:
      cb.SYS.ACCOUNT_NO = cb.TRA.ACCOUNT_NO.Get();
      // A cancelled choice leaves the typed number and the cursor on it.
      SelectLookup(p, {cb.SYS_FILE, cb.SYS_ACCOUNT_KEY, LIST_BACCNTS, field,
                       [&cb] { cb.TRA.ACCOUNT_NO = cb.SYS.ACCOUNT_NO.Get(); }, keep});
      return Step::kGoOn;
    case Choice::kPayee: {
      const LookupResult r = SelectLookup(p, {cb.PAY_FILE, cb.PAY_PAYEE_KEY, LIST_PAYEES, field,
                                              [&cb] { cb.SEL_PAYEE_NO = cb.PAY.PAYEE_NO.Get(); }, keep});
      // SEL_PAYEE_NO is set only for a payee found or chosen. After a cancelled list it still
      // holds its earlier number, so the field is refused rather than completed with that.
      return r == LookupResult::kCancelled ? Step::kRefuse : Step::kGoOn;
    }
    case Choice::kSpendingAccount: {
      const LookupResult r = SelectLookup(p, {cb.ACN_FILE, cb.ACN_ACCOUNT_KEY, LIST_ACCNTS, field,
                                              [&cb] { cb.SEL_ACCNT_NO = cb.ACN.ACCOUNT_NO.Get(); }, keep});
      return r == LookupResult::kCancelled ? Step::kRefuse : Step::kGoOn;
    }
    case Choice::kBeginDate:
    case Choice::kEndDate: {
      const Field& date = what == Choice::kBeginDate ? cb.BEGIN_DATE : cb.END_DATE;
      if (date.Long() != 0) return Step::kGoOn;
      p.fields.BEEP();
      p.fields.SELECT(field);
      return Step::kRefuse;
    }
  }
  return Step::kGoOn;
}

void RunSelection(Program& p, const SelectionKind& k) {
  ScreenScope scope(p.screen);
  const ScreenDef def = SelectionScreen(p.cb, k);
  p.screen.OPEN_SCREEN(def);
  p.screen.SETCURSOR();
  p.fields.DISPLAY();
  // The two markers add 2: with the four entries of SEL_PAYEE the last field is 6, and field 3
  // leads to entries[1], the payee.
  const int last = static_cast<int>(k.entries.size()) + 2;

  ProcedureLoop loop;
  loop.handle = [&](int field, Keycode key) {
    if (field == 1) return key == kEsc ? Step::kLeave : Step::kGoOn;
    if (field == last) {
      p.cb.ACTION = 0;
      return Step::kLeave;
    }
    return Lookup(p, k.entries[static_cast<size_t>(field - 2)].what, field);
  };
  RunProcedureLoop(p, loop);
}

}  // namespace

void SEL_ACCOUNT(Program& p) {
  static const SelectionKind kind{
      7, 33, "Transaction Report", 8, 5, 19,
      {{Choice::kAccount, {{"Account Number:", 5, 4}}, 5, 21}},
      5, 31};
  RunSelection(p, kind);
}

void SEL_PAYEE(Program& p) {
  static const SelectionKind kind{
      13, 46, "Transactions Report", 15, 11, 20,
      {{Choice::kAccount, {{"Account Number:", 5, 5}}, 5, 22},
       {Choice::kPayee, {{"Payee:", 7, 5}}, 7, 13},
       {Choice::kBeginDate, {{"Beginning Date:", 9, 5}}, 9, 22},
       {Choice::kEndDate, {{"Ending Date:", 11, 8}}, 11, 22}},
      11, 30};
  RunSelection(p, kind);
}

void SEL_DATES(Program& p) {
  static const SelectionKind kind{
      11, 33, "Transactions Report", 8, 9, 19,
      {{Choice::kAccount, {{"Account Number:", 5, 4}}, 5, 21},
       {Choice::kBeginDate, {{"Beginning Date:", 7, 4}}, 7, 21},
       {Choice::kEndDate, {{"Ending Date:", 9, 7}}, 9, 21}},
      9, 29};
  RunSelection(p, kind);
}

void SEL_ACCNT(Program& p) {
  // The two labels of the first entry join up: "Bank " fills columns 7 to 11 and the next starts
  // at 12.
  static const SelectionKind kind{
      13, 44, "Transactions Report", 14, 11, 24,
      {{Choice::kAccount, {{"Bank ", 5, 7}, {"Account Number:", 5, 12}}, 5, 29},
       {Choice::kSpendingAccount, {{"Transaction Account:", 7, 5}}, 7, 27},
       {Choice::kBeginDate, {{"Beginning Date:", 9, 9}}, 9, 26},
       {Choice::kEndDate, {{"Ending Date:", 11, 12}}, 11, 26}},
      11, 34};
  RunSelection(p, kind);
}

}  // namespace bramble
