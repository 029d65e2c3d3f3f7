// The paging view: its screen, the loop with the bank account field, the
// page fills and the moves of the bar.

#include "app/paging_view.h"

#include <algorithm>
#include <cmath>

#include "app/lookup_lists.h"
#include "app/select_lookup.h"
#include "app/window_frame.h"
#include "data/date_time.h"
#include "screen/picture_compiler.h"
#include "screen/rle.h"

namespace bramble {
namespace {

constexpr Picture kText10 = Pic("@s10");
constexpr Picture kDate = Pic("@d1");
constexpr Picture kAmount = Pic("@n-9.2");

constexpr uint8_t kWindow = 0x4F;
constexpr uint8_t kGrey = 0x70;
constexpr int kBarWidth = 66;
constexpr int kAccountField = 2;

}  // namespace

int64_t SignedCents(const TraRecord& t) {
  // Rounding matters because binary fractions fall short: 19.99 * 100.0 comes to just under 1999,
  // which truncation would turn into 1998. A "W" of 19.99 gives -1999.
  const int64_t cents = std::llround(t.AMOUNT.Real() * 100.0);
  return t.DEP_WITH.Text() == "W" ? -cents : cents;
}

PagingRun::PagingRun(Program& p, const PagingKind& kind) : p_(p), k_(kind) {}

// The run is a temporary that holds kind by reference, so kind and its row source must last until
// Run returns.
void RunPagingList(Program& p, const PagingKind& kind) { PagingRun(p, kind).Run(); }

void PagingRun::Run() {
  Checkbook& cb = p_.cb;
  ScreenScope scope(p_.screen);
  // A window over the whole screen, not a full screen: what lies under it
  // (the menu) is kept and shows again when the list returns.
  ScreenBuilder s(25, 80, kWindow);
  s.At(1, 1).Help(k_.help);
  s.RleText(1, 1, BoxImage(25, 80, BoxStyle::kDouble));
  s.RleText(3, 1, FrameLine('\xCC', '\xCD', '\xB9', 80));
  for (int row : k_.separators) s.RleText(row, 1, FrameLine('\xCC', '\xCD', '\xB9', 80));
  s.Text(2, 28, "Bramblestock - Transactions");
  s.Text(4, k_.account_label_col, "Bank Account Number:");
  s.Text(4, k_.bank_label_col, "Bank:");
  bank_ = s.String(4, k_.bank_col, 20);
  if (!k_.selection.label.empty()) s.Text(k_.selection.row, k_.selection.label_col, k_.selection.label);
  const int heading_row = k_.first_row - 2;
  for (const auto& [col, width] : k_.blocks) {
    // A block covers the headings, the line under them and the rows, so its height is page + 2:
    // with first_row 8 and page 14 it spans rows 6 to 21.
    s.Block(heading_row, col, k_.first_row + k_.page - heading_row, width, kGrey);
    s.RleText(k_.first_row - 1, col, RleRun('\xC4', width));
  }
  for (const ListHeading& h : k_.headings) s.Text(heading_row, h.col, h.text);
  s.Text(24, k_.help_col, "[ F1 - Help ]");
  s.Text(24, k_.balance_col, "Balance as of");
  date_ = s.PictureString(24, k_.balance_col + 14, kDate);
  s.Text(24, k_.balance_col + 22, ":");
  amount_ = s.PictureString(24, k_.balance_col + 25, kAmount);

  // The order of declaration gives the field numbers: marker 1, account 2, selection 3 in
  // whichever form, bar 4. kAccountField, kListField and Handle depend on it.
  s.Marker(24, k_.marker_col);  // field 1
  s.Entry(4, k_.account_col, kText10, cb.TRA.ACCOUNT_NO.ref()).AddFlags(entry_flag::kLeftJustify);
  const PagingSelection& sel = k_.selection;
  if (sel.picture == nullptr) {
    s.Marker(sel.row, sel.col);
  } else if (!sel.items.empty()) {
    s.Menu(sel.row, sel.col, sel.var.ref(), *sel.picture);
    for (const auto& [text, col] : sel.items) s.Item(sel.row, col, text);
  } else {
    s.Entry(sel.row, sel.col, *sel.picture, sel.var.ref()).AddFlags(entry_flag::kLeftJustify);
  }
  s.Repeat(k_.page, 1, 1, 0, VarRef::Byte(&bar_));
  // The order here must match the values array in ShowRow, which fills these cells by index and
  // passes the row of the repeat.
  cells_ = {s.PictureString(k_.first_row, k_.date_col, kDate), s.String(k_.first_row, k_.check_col, 4),
            s.String(k_.first_row, k_.cancel_col, 1), s.String(k_.first_row, k_.payee_col, 30),
            s.PictureString(k_.first_row, k_.amount_col, kAmount)};
  s.Point(k_.first_row, k_.bar_col, 1, kBarWidth, VarRef::Byte(&bar_));
  s.EndRepeat();
  def_ = s.Build();

  saved_action_ = cb.ACTION.Long();
  p_.screen.OPEN_SCREEN(def_);
  p_.screen.SETCURSOR();
  account_ = cb.TRA.ACCOUNT_NO.Text();
  bar_ = 1;
  top_ = 1;
  // Taken while the bar is on row 1. SCROLL, BLANK and PlaceAtBar all count from this place, so it
  // must not follow the bar later.
  top_row_ = p_.screen.ROW(kListField);
  left_col_ = p_.screen.COL(kListField);
  p_.fields.DISPLAY(kAccountField);

  ProcedureLoop loop;
  loop.keys = k_.keys;
  // Ctrl+Enter on the account field thus runs Account and the selection hook before the bar is
  // selected; on the bar it reaches Handle as an ordinary key.
  loop.ctrl_enter_last = kListField - 1;
  loop.ctrl_enter_select = kListField;
  loop.ctrl_enter_own = kListField;
  loop.at_top = [this] { return AtTop(); };
  loop.handle = [this](int field, Keycode key) { return Handle(field, key); };
  RunProcedureLoop(p_, loop);
}

Step PagingRun::AtTop() {
  Checkbook& cb = p_.cb;
  FileEngine& e = p_.engine;
  cb.ACTION = saved_action_;
  // Page fills and scrolling clear the TRA buffer, so account_ is the copy that lasts between
  // passes and is put back before the account's record is looked up.
  cb.TRA.ACCOUNT_NO = account_;
  p_.fields.UPDATE();
  cb.SYS.ACCOUNT_NO = cb.TRA.ACCOUNT_NO.Get();
  e.GET(cb.SYS_FILE, cb.SYS_ACCOUNT_KEY);
  // Without the clear, an unknown account could show the bank left in the buffer; cleared, the
  // bank's name is blank. The amount hook runs after this, with the SYS buffer settled.
  if (e.ERRORCODE() != 0) e.CLEAR(cb.SYS_FILE);
  ScreenVar(p_.screen, def_, bank_).Assign(cb.SYS.BANK.Get());
  ScreenVar(p_.screen, def_, date_).Assign(Value::Long(Today(p_.clock)));
  ScreenVar(p_.screen, def_, amount_).Assign(k_.amount());
  if (k_.at_top) k_.at_top(*this);
  return Step::kGoOn;
}

Step PagingRun::Handle(int field, Keycode key) {
  switch (field) {
    case 1: return key == kEsc || (k_.marker_leaves && k_.marker_leaves(*this)) ? Step::kLeave : Step::kGoOn;
    case kAccountField: return Account(key);
    case kListField: {
      // After every action the next entry starts on the bar again.
      p_.fields.SELECT(kListField);
      // Here kRefuse from Move means only "not a move" and is not passed to the loop; the key goes
      // on to the act hook. An empty list skips Move, so its paging keys reach act too.
      if (k_.rows.count() > 0 && Move(key) == Step::kGoOn) return Step::kGoOn;
      return k_.act ? k_.act(*this, key) : Step::kGoOn;
    }
    default: return k_.select ? k_.select(*this, key) : Step::kGoOn;
  }
}

// The bank account by the number typed, or chosen from the list of bank
// accounts; the list then works on the number as the account's record
// holds it, whatever letter case was typed. A cancelled choice ends the
// handling with the cursor back in the field.
Step PagingRun::Account(Keycode) {
  Checkbook& cb = p_.cb;
  cb.SYS.ACCOUNT_NO = cb.TRA.ACCOUNT_NO.Get();
  const LookupResult r = SelectLookup(
      p_, {cb.SYS_FILE, cb.SYS_ACCOUNT_KEY, LIST_BACCNTS, kAccountField, nullptr, {{&cb.TRA_FILE, 0}}});
  // account_ is left as it was, and kRefuse also ends a Ctrl+Enter pass, so the selection hook
  // does not run after a cancelled choice.
  if (r == LookupResult::kCancelled) return Step::kRefuse;
  account_ = cb.SYS.ACCOUNT_NO.Text();
  cb.TRA.ACCOUNT_NO = account_;
  p_.fields.DISPLAY(kAccountField);
  return Step::kGoOn;
}

// The moves of the bar beyond the page (the point field moves it inside
// the page itself); kRefuse for any other key, which the list's own
// actions take.
Step PagingRun::Move(Keycode key) {
  const int32_t count = k_.rows.count();
  const int page = k_.page;
  switch (key) {
    case kDown:
      // top_ + page - 1 is the last position shown. With 20 rows and a page of 14, top 6 shows up
      // to 19 and can scroll once; at top 7 nothing is left below.
      if (top_ + page - 1 < count) {
        p_.screen.SCROLL(top_row_, left_col_, page, kBarWidth, 1);
        ++top_;
        bar_ = static_cast<uint8_t>(page);
        k_.rows.Forget();
        ShowRow(page);
        p_.engine.CLEAR(p_.cb.TRA_FILE);
      }
      return Step::kGoOn;
    case kUp:
      if (top_ > 1) {
        // top_ has to change before ShowRow, which reads position top_ + row - 1; otherwise the
        // freed line would show the wrong transaction.
        --top_;
        p_.screen.SCROLL(top_row_, left_col_, page, kBarWidth, -1);
        bar_ = 1;
        k_.rows.Forget();
        ShowRow(1);
        p_.engine.CLEAR(p_.cb.TRA_FILE);
      }
      return Step::kGoOn;
    case kPgDn:
      // On the last page only the bar moves, to the last row shown. Otherwise ShowPage limits the
      // step: with 20 rows, a page of 14 and top 1, the request for 15 becomes 7.
      if (top_ + page - 1 >= count) bar_ = static_cast<uint8_t>(shown());
      else ShowPage(top_ + page);
      return Step::kGoOn;
    case kCtrlPgDn:
      // On a short list ShowPage pulls this back: with 5 rows and a page of 14 the top becomes 1
      // and the bar goes from 14 to 5.
      bar_ = static_cast<uint8_t>(page);
      ShowPage(count - page + 1);
      return Step::kGoOn;
    case kPgUp:
      // This must test top_ before ShowPage changes it. From top 10 with a page of 14 the first
      // page is reached, but the bar goes to row 1 only if page_up_to_top is set; otherwise it
      // keeps its row.
      if (top_ == 1 || (k_.page_up_to_top && top_ - page <= 1)) bar_ = 1;
      if (top_ > 1) ShowPage(top_ - page);
      return Step::kGoOn;
    case kCtrlPgUp:
      bar_ = 1;
      ShowPage(1);
      return Step::kGoOn;
    default: return Step::kRefuse;
  }
}

int32_t PagingRun::shown() const {
  const int32_t count = k_.rows.count();
  return std::clamp<int32_t>(count - top_ + 1, 0, k_.page);
}

void PagingRun::ShowPage(int32_t top, int32_t mark) {
  const int32_t count = k_.rows.count();
  // The inner max keeps the upper limit at 1 or more when the rows do not fill a page; std::clamp
  // needs its limits in order.
  top_ = std::clamp<int32_t>(top, 1, std::max<int32_t>(1, count - k_.page + 1));
  k_.rows.Forget();
  const int32_t rows = shown();
  int bar = bar_;
  for (int row = 1; row <= rows; ++row) {
    ShowRow(row);
    if (mark != 0 && top_ + row - 1 == mark) bar = row;
  }
  // The bar stays at 1 even for an empty list, so it remains a valid index for the repeat. ReadBar
  // therefore checks shown() and not the bar.
  bar_ = static_cast<uint8_t>(rows > 0 ? std::min<int32_t>(bar, rows) : 1);
  p_.engine.CLEAR(p_.cb.TRA_FILE);
  BlankBelow(rows);
}

void PagingRun::ShowLastPage() {
  const int32_t count = k_.rows.count();
  // For an empty list this gives bar 1, and the count of 0 passed as the mark means no mark.
  bar_ = static_cast<uint8_t>(std::clamp<int32_t>(count, 1, k_.page));
  ShowPage(count - k_.page + 1, count);
}

void PagingRun::BlankBelow(int32_t rows_shown) {
  if (rows_shown < k_.page) {
    // With 5 rows shown on a page of 14, this blanks the 9 rows from the sixth on, removing what a
    // longer list left there.
    p_.screen.BLANK(top_row_ + rows_shown, left_col_, k_.page - rows_shown, kBarWidth);
  }
}

bool PagingRun::ReadBar() {
  // Hooks may have moved the file since the last read, so the source must not carry on from its
  // old place.
  k_.rows.Forget();
  return shown() > 0 && k_.rows.Read(bar_position());
}

void PagingRun::PlaceAtBar() { p_.screen.set_last_position({top_row_ + bar_ - 1, left_col_, 1, kBarWidth}); }

void PagingRun::Select(int n) { p_.fields.SELECT(n); }

void PagingRun::Beep() { p_.fields.BEEP(); }

void PagingRun::ShowRow(int row) {
  Checkbook& cb = p_.cb;
  FileEngine& e = p_.engine;
  if (!k_.rows.Read(top_ + row - 1)) return;  // a row that cannot be read stays as it was
  cb.PAY.PAYEE_NO = cb.TRA.PAYEE_NO.Get();
  e.GET(cb.PAY_FILE, cb.PAY_PAYEE_NO_KEY);
  // A payee number without a record gives a blank name, not the payee of the row read before.
  if (e.ERRORCODE() != 0) e.CLEAR(cb.PAY_FILE);
  const Value values[] = {cb.TRA.DATE.Get(), cb.TRA.CHECK_NO.Get(), cb.TRA.CANCEL.Get(), cb.PAY.PAYEE.Get(),
                          Value::Decimal(static_cast<double>(SignedCents(cb.TRA)) / 100.0)};
  for (size_t i = 0; i < cells_.size(); ++i) ScreenVar(p_.screen, def_, cells_[i]).Assign(values[i], row);
}

}  // namespace bramble
