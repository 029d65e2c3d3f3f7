#include "app/list_tra_pay.h"

#include "app/lookup_lists.h"
#include "app/paging_view.h"
#include "app/select_lookup.h"
#include "app/table_rows.h"
#include "app/transaction_form.h"
#include "screen/picture_compiler.h"

namespace bramble {
namespace {

constexpr Picture kText30 = Pic("@s30");
constexpr int kPayeeField = 3;

// An entry of the table: the transaction's record number and its sort
// group (account, payee, date, check number), 24 bytes.
const TableDecl kPayeeRows{"TRA_PAY",
                           24,
                           {
                               {"ROW:RECORD", type_code::kLong, 0, 4},
                               {"ROW:ACCOUNT_NO", type_code::kString, 4, 10},
                               {"ROW:PAYEE_NO", type_code::kShort, 14, 2},
                               {"ROW:DATE", type_code::kLong, 16, 4},
                               {"ROW:CHECK_NO", type_code::kString, 20, 4},
                           }};

struct PayeeList {
  Program& p;
  TableRows& rows;

  Checkbook& cb() { return p.cb; }

  // Field 3: the payee by name, or chosen from the payee list; a
  // cancelled choice ends the handling with the cursor back in the field.
  Step Load(PagingRun& run) {
    Checkbook& c = cb();
    const LookupResult r = SelectLookup(
        p, {c.PAY_FILE, c.PAY_PAYEE_KEY, LIST_PAYEES, kPayeeField, nullptr, {{&c.TRA_FILE, 0}}});
    if (r == LookupResult::kCancelled) return Step::kRefuse;
    payee_no = c.PAY.PAYEE_NO.Long();
    rows.Load({Value::Text(run.account()), Value::Long(payee_no)});
    run.ShowPage(1);
    return Step::kGoOn;
  }

  // The bar's transaction, or the list rebuilt when it cannot be read.
  bool ReadBar(PagingRun& run) {
    if (run.ReadBar()) return true;
    cb().MESSAGE = p.engine.ERROR();
    run.Beep();
    rows.Load({Value::Text(run.account()), Value::Long(payee_no)});
    run.Refill();
    return false;
  }

  // After a form that changed the transaction `record` (or added it):
  // the table sorted, the page from it with the bar on it when it is
  // listed, else where it was.
  void Show(PagingRun& run, bool listed, int32_t record) {
    rows.Sort();
    const int32_t at = listed ? rows.PositionOf(record) : 0;
    if (at != 0) run.ShowPage(at, at);
    else run.Refill();
  }

  Step Act(PagingRun& run, Keycode key) {
    Checkbook& c = cb();
    FileEngine& e = p.engine;
    if (rows.count() == 0) {
      run.Select(kPayeeField);
      return Step::kGoOn;
    }
    switch (key) {
      case kEnter:
      case kCtrlEnter: {
        if (!ReadBar(run)) return Step::kGoOn;
        if (run.saved_action() == 4 && key == kEnter) {
          c.ACTION = 0;
          return Step::kLeave;
        }
        const int64_t shown = SignedCents(c.TRA);
        const int32_t record = e.POINTER(c.TRA_FILE);
        const int32_t at = run.bar_position();
        c.ACTION = 2;
        ADD_TRANS(p);
        if (c.ACTION.Long() != 0) {
          run.Refill();
          return Step::kGoOn;
        }
        rows.Remove(at, shown);
        Show(run, rows.Add(), record);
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
        Show(run, rows.Add(), record);
        return Step::kGoOn;
      }
      case kDel: {
        if (!ReadBar(run)) return Step::kGoOn;
        const int64_t shown = SignedCents(c.TRA);
        const int32_t at = run.bar_position();
        c.ACTION = 3;
        ADD_TRANS(p);
        if (c.ACTION.Long() == 0) rows.Remove(at, shown);
        run.Refill();
        return Step::kGoOn;
      }
      default: return Step::kGoOn;
    }
  }

  int32_t payee_no = 0;
};

}  // namespace

void LIST_TRA_PAY(Program& p) {
  Checkbook& cb = p.cb;
  const TableLayout layout{
      .key = cb.TRA_PAYEE_KEY,
      .selection = {cb.TRA.ACCOUNT_NO, cb.TRA.PAYEE_NO},
      .decl = kPayeeRows,
      .record_field = 0,
      .copies = {{1, cb.TRA.ACCOUNT_NO}, {2, cb.TRA.PAYEE_NO}, {3, cb.TRA.DATE}, {4, cb.TRA.CHECK_NO}},
      .sorts = {4, 3, 2, 1},  // check number, date, payee, account: by account, payee, date, check number
  };
  TableRows rows(p, layout);
  PayeeList list{p, rows};
  const PagingKind kind{
      .help = "HLP_LIST", .marker_col = 72,
      .account_label_col = 7, .account_col = 29, .bank_label_col = 49, .bank_col = 56,
      .selection = {.label = "Payee:", .label_col = 7, .row = 6, .col = 15, .var = cb.PAY.PAYEE, .picture = &kText30},
      .separators = {7},
      .first_row = 10, .page = 13, .bar_col = 7,
      .date_col = 8, .check_col = 19, .cancel_col = 26, .payee_col = 30, .amount_col = 63,
      .headings = {{"Date", 10}, {"Chk No", 18}, {"Can", 25}, {"Payee", 42}, {"Amount", 65}},
      .blocks = {{7, 10}, {18, 6}, {25, 3}, {29, 32}, {62, 11}},
      .help_col = 8, .balance_col = 38,
      .rows = rows,
      .amount = [&rows] { return Value::Decimal(static_cast<double>(rows.total_cents()) / 100.0); },
      // Every pass starts with no payee in its buffer.
      .at_top = [&cb, &p](PagingRun&) { p.engine.CLEAR(cb.PAY_FILE); },
      .select = [&list](PagingRun& run, Keycode) { return list.Load(run); },
      .act = [&list](PagingRun& run, Keycode key) { return list.Act(run, key); },
  };
  RunPagingList(p, kind);
}

}  // namespace bramble
