#ifndef BRAMBLE_APP_PAGING_VIEW_H_
#define BRAMBLE_APP_PAGING_VIEW_H_

// The transaction lists of one bank account over the whole screen (the
// register, one payee's transactions, ...): a page of rows from a row
// source, paged by position, over the entry form.
//
// The window covers the screen (25 x 80, colour 0x4F) and keeps what lay
// under it, so that the menu that called the list shows again, whole,
// when it returns. A double frame, the title "Bramblestock - Transactions"
// on row 2, double lines under the title and under the selection rows,
// "Bank Account Number:" with the account field and "Bank:" with the
// bank's name on row 4, the list's own selection field (field 3), the
// column headings with a single line under them on grey blocks behind
// the five columns, the rows, and on row 24 "[ F1 - Help ]", "Balance as
// of", today's date, ":" and an amount (the balance, a total ...).
// Fields: 1 a position marker on row 24 (Esc there leaves), 2 the bank
// account number, 3 the selection, 4 the bar over the rows (a point
// field whose index is the bar row).
//
// Each row shows a transaction: date, check number, cancelled flag, the
// payee's name (by its number) and the amount, withdrawals with a minus
// sign. The rows come from a RowSource by position 1..count; the page
// starts at position top() and the bar is on row bar(). Up and Down
// scroll at the ends of the page, PgUp and PgDn page (the last page is
// always full when the source has a page of rows), Ctrl+PgUp and
// Ctrl+PgDn go to the first and the last page; on a short page the moves
// only move the bar.
//
// A list is a PagingKind: the declaration of what differs (selection
// field, columns, row source, amount) with hooks for the selection field
// and for the keys that act (Ins, Enter, Del, F2 ...), run by
// RunPagingList over the procedure loop.

#include <cstdint>
#include <functional>
#include <string_view>
#include <utility>
#include <vector>

#include "app/list_engine.h"
#include "app/procedure_loop.h"
#include "app/program.h"
#include "data/field.h"
#include "screen/picture.h"
#include "screen/screen_def.h"

namespace bramble {

// The transactions a list shows, by position from 1.
class RowSource {
 public:
  virtual ~RowSource() = default;
  virtual int32_t count() = 0;
  // The transaction at position i (1..count) into the transaction's
  // buffer, the file's current record; false when it cannot be read.
  virtual bool Read(int32_t i) = 0;
  // The position of transaction `record` (a record number), 0 when the
  // source does not hold it.
  virtual int32_t PositionOf(int32_t record) = 0;
  // The next Read does not follow on from the last one (another
  // procedure may have moved the file's sequence).
  virtual void Forget() {}
};

// The list's own selection field (field 3): a position marker, an entry
// field, or a menu of one-letter items.
struct PagingSelection {
  std::string_view label = "";  // before it on its row ("" none)
  int label_col = 0;
  int row = 4, col = 0;
  Field var = {};                    // none for a marker
  const Picture* picture = nullptr;  // none for a marker
  std::vector<std::pair<std::string_view, int>> items = {};  // a menu's items and their columns
};

class PagingRun;

struct PagingKind {
  std::string_view help;          // help topic
  int marker_col;                 // field 1, on row 24
  int account_label_col, account_col, bank_label_col, bank_col;  // row 4
  PagingSelection selection;
  std::vector<int> separators;    // rows of double lines across the window
  int first_row, page;            // the rows of the list
  int bar_col;                    // the bar, 66 wide
  int date_col, check_col, cancel_col, payee_col, amount_col;
  std::vector<ListHeading> headings;               // on the row above the line over the rows
  std::vector<std::pair<int, int>> blocks;         // grey blocks (column, width) behind the columns
  int help_col, balance_col;      // row 24: "[ F1 - Help ]" and "Balance as of"
  RowSource& rows;
  // The amount on row 24, shown at every loop top.
  std::function<Value()> amount;
  // PgUp that reaches the first page puts the bar on row 1 (else only
  // PgUp on the first page does).
  bool page_up_to_top = false;
  // Keys alerted besides Ctrl+Esc and Ctrl+Enter.
  std::vector<Keycode> keys = {};
  // After the common duties of the loop top.
  std::function<void(PagingRun&)> at_top = nullptr;
  // Field 1 leaves on Esc; it also leaves on any other key that reaches
  // it while this says so (empty: only Esc).
  std::function<bool(PagingRun&)> marker_leaves = nullptr;
  // Field 3 completed (or passed after Ctrl+Enter).
  std::function<Step(PagingRun&, Keycode)> select = nullptr;
  // The bar's keys other than the moves (Ins, Enter, Del, F2 ...); also
  // called for an empty list with whatever key ended the entry.
  std::function<Step(PagingRun&, Keycode)> act = nullptr;
};

// Runs the list. ACTION is saved at entry and put back at every pass;
// the bank account number comes from TRA:ACCOUNT_NO and stays there.
void RunPagingList(Program& p, const PagingKind& kind);

// The running list, as the hooks see it.
class PagingRun {
 public:
  PagingRun(Program& p, const PagingKind& kind);
  void Run();

  Program& program() { return p_; }
  const PagingKind& kind() const { return k_; }
  RowSource& rows() { return k_.rows; }
  // ACTION as the list was called.
  int32_t saved_action() const { return saved_action_; }
  // The bank account, as stored in its record (its letter case).
  const std::string& account() const { return account_; }

  int32_t top() const { return top_; }
  int bar() const { return bar_; }
  // The position of the bar's row.
  int32_t bar_position() const { return top_ + bar_ - 1; }
  // The rows the page shows.
  int32_t shown() const;
  // Shows the page that starts at position `top` (or the last page when
  // fewer rows follow), the bar on the row of position `mark` when it is
  // on the page, else on the same row (at most the last row shown); the
  // rows below the last one blank; the transaction's buffer blank.
  void ShowPage(int32_t top, int32_t mark = 0);
  // The page again where it stands.
  void Refill() { ShowPage(top_); }
  // The page of the last rows, the bar on the last one.
  void ShowLastPage();
  // The bar's transaction into the buffer (the file's current record).
  bool ReadBar();
  // The screen's last position on the bar as it stands, so that a window
  // without a place of its own opens next to the bar's row (the bar may
  // have moved inside the page since its field was entered).
  void PlaceAtBar();
  // The next entry starts at field n.
  void Select(int n);
  // BEEP.
  void Beep();

  static constexpr int kListField = 4;

 private:
  Step AtTop();
  Step Handle(int field, Keycode key);
  Step Account(Keycode key);
  Step Move(Keycode key);
  void ShowRow(int row);
  void BlankBelow(int32_t rows_shown);

  Program& p_;
  const PagingKind& k_;
  ScreenDef def_;
  std::vector<int> cells_;     // the row's five screen strings (date, check, cancel, payee, amount)
  int bank_ = -1, date_ = -1, amount_ = -1;
  uint8_t bar_ = 1;            // the bar row (the point field's index)
  int32_t top_ = 1;            // the position shown in the first row
  int top_row_ = 1, left_col_ = 1;  // absolute place of the first row's bar
  int32_t saved_action_ = 0;
  std::string account_;
};

// The signed amount of the transaction in the buffer, in cents:
// withdrawals negative.
int64_t SignedCents(const TraRecord& t);

}  // namespace bramble

#endif  // BRAMBLE_APP_PAGING_VIEW_H_
