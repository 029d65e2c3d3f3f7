#include "app/list_tra_can.h"

#include "app/cancel_checks.h"
#include "app/paging_view.h"
#include "app/table_rows.h"
#include "app/transaction_form.h"
#include "data/string_functions.h"
#include "screen/picture_compiler.h"

namespace bramble {
namespace {

constexpr Picture kText1 = Pic("@s1");
constexpr int kStatusField = 3;

// An entry of the table: the transaction's sort group (account, cancel
// flag, date, check number) and its record number, 23 bytes.
const TableDecl kCancelRows{"TRA_CAN",
                            23,
                            {
                                {"ROW:ACCOUNT_NO", type_code::kString, 0, 10},
                                {"ROW:CANCEL", type_code::kString, 10, 1},
                                {"ROW:DATE", type_code::kLong, 11, 4},
                                {"ROW:CHECK_NO", type_code::kString, 15, 4},
                                {"ROW:RECORD", type_code::kLong, 19, 4},
                            }};

struct CancelList {
  Program& p;
  TableRows& rows;
  std::string status;   // the status listed, as chosen
  bool usable = true;   // false once the empty list has been told

  Checkbook& cb() { return p.cb; }

  void Load(PagingRun& run) { rows.Load({Value::Text(run.account()), Value::Text(status)}); }

  // Field 3: the list of the status chosen, from its first page.
  Step Choose(PagingRun& run) {
    if (CLIP(cb().TRA.CANCEL.Text()).empty()) {
      run.Beep();
      run.Select(kStatusField);
      return Step::kRefuse;
    }
    status = cb().TRA.CANCEL.Text();
    Load(run);
    run.ShowPage(1, 1);
    usable = true;
    return Step::kGoOn;
  }

  // The bar's transaction into the buffer; when it cannot be read (it
  // went away), the list loaded again and no window opens.
  bool ReadBar(PagingRun& run) {
    if (run.ReadBar()) return true;
    Load(run);
    run.Refill();
    return false;
  }

  Step Act(PagingRun& run, Keycode key) {
    Checkbook& c = cb();
    FileEngine& e = p.engine;
    if (rows.count() == 0) {
      e.CLEAR(c.TRA_FILE);
      p.fields.UPDATE();
      c.ACTION = 1;
      CANCEL_CKS(p);
      usable = false;
      run.Select(kStatusField);
      return Step::kRefuse;
    }
    switch (key) {
      case kEnter:
      case kCtrlEnter: {
        if (!ReadBar(run)) return Step::kGoOn;
        const int64_t shown = SignedCents(c.TRA);
        const int32_t at = run.bar_position();
        c.ACTION = 2;
        run.PlaceAtBar();  // the window opens next to the transaction it cancels
        CANCEL_CKS(p);
        if (c.ACTION.Long() != 0) return Step::kGoOn;
        // The rewritten transaction comes back only when it still has the
        // status listed (Enter in the Y list); the list shows from the top.
        rows.Remove(at, shown);
        rows.Add();
        rows.Sort();
        run.ShowPage(1, 1);
        return Step::kGoOn;
      }
      case kIns: {
        e.CLEAR(c.TRA_FILE);
        p.fields.UPDATE();  // the bank account number into the new transaction
        c.ACTION = 1;
        ADD_TRANS(p);
        if (c.ACTION.Long() != 0) {
          run.Refill();
          return Step::kGoOn;
        }
        const int32_t record = e.POINTER(c.TRA_FILE);
        const bool listed = rows.Add();
        rows.Sort();
        const int32_t at = listed ? rows.PositionOf(record) : 0;
        if (at != 0) run.ShowPage(at, at);
        else run.Refill();
        return Step::kGoOn;
      }
      case kDel: {
        if (!ReadBar(run)) return Step::kGoOn;
        c.ACTION = 3;
        run.PlaceAtBar();
        CANCEL_CKS(p);
        return Step::kGoOn;
      }
      default: return Step::kGoOn;
    }
  }
};

}  // namespace

void LIST_TRA_CAN(Program& p) {
  Checkbook& cb = p.cb;
  const TableLayout layout{
      .key = cb.TRA_CHECK_NO_KEY,
      .selection = {cb.TRA.ACCOUNT_NO, cb.TRA.CANCEL},
      .decl = kCancelRows,
      .record_field = 4,
      .copies = {{0, cb.TRA.ACCOUNT_NO}, {1, cb.TRA.CANCEL}, {2, cb.TRA.DATE}, {3, cb.TRA.CHECK_NO}},
      .sorts = {3, 2, 1, 0},  // check number, date, status, account: by account, status, date, check number
  };
  TableRows rows(p, layout);
  CancelList list{p, rows, cb.TRA.CANCEL.Text()};
  const PagingKind kind{
      .help = "HLP_LIST", .marker_col = 72,
      .account_label_col = 7, .account_col = 29, .bank_label_col = 49, .bank_col = 56,
      .selection = {.label = "Canceled Checks:", .label_col = 7, .row = 6, .col = 25, .var = cb.TRA.CANCEL,
                    .picture = &kText1, .items = {{"N", 28}, {"Y", 30}}},
      .separators = {23},
      .first_row = 10, .page = 13, .bar_col = 7,
      .date_col = 8, .check_col = 19, .cancel_col = 26, .payee_col = 30, .amount_col = 63,
      .headings = {{"Date", 10}, {"Chk No", 18}, {"Can", 25}, {"Payee", 42}, {"Amount", 65}},
      .blocks = {{7, 10}, {18, 6}, {25, 3}, {29, 32}, {62, 11}},
      .help_col = 8, .balance_col = 38,
      .rows = rows,
      .amount = [&rows] { return Value::Decimal(static_cast<double>(rows.total_cents()) / 100.0); },
      // Every pass lists the status chosen; the message of the pass before
      // is not shown again.
      .at_top = [&cb, &list](PagingRun&) {
        cb.TRA.CANCEL = list.status;
        cb.MESSAGE = "";
      },
      .marker_leaves = [&list](PagingRun&) { return !list.usable; },
      .select = [&list](PagingRun& run, Keycode) { return list.Choose(run); },
      .act = [&list](PagingRun& run, Keycode key) { return list.Act(run, key); },
  };
  RunPagingList(p, kind);
}

}  // namespace bramble
