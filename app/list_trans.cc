#include "app/list_trans.h"

#include "app/paging_view.h"
#include "app/print_checks.h"
#include "app/rank_rows.h"
#include "app/transaction_form.h"

namespace bramble {
namespace {

constexpr Keycode kF2 = FKey(2);
constexpr int kAccountField = 2, kLoadField = 3;

struct Register {
  Program& p;
  RankRows rows{p};

  Checkbook& cb() { return p.cb; }

  // The form on the buffer's transaction (ACTION as given); afterwards the
  // stretch of the account bounded again and the page filled starting
  // with `record` (when the account still holds it), the bar on it.
  void AfterForm(PagingRun& run, int32_t record) {
    rows.Bound(run.account());
    const int32_t at = record != 0 ? rows.PositionOf(record) : 0;
    if (at != 0) run.ShowPage(at, at);
    else run.Refill();
  }

  // Field 3: the register of the account typed. Without transactions the
  // form opens for a first one; without one added, back to the account
  // number.
  Step Load(PagingRun& run) {
    rows.Bound(run.account());
    if (rows.count() == 0) {
      cb().ACTION = 1;
      ADD_TRANS(p);
      rows.Bound(run.account());
      if (rows.count() == 0) {
        run.Select(kAccountField);
        return Step::kRefuse;
      }
    }
    run.ShowLastPage();
    return Step::kGoOn;
  }

  Step Act(PagingRun& run, Keycode key) {
    Checkbook& c = cb();
    FileEngine& e = p.engine;
    if (rows.count() == 0) {
      run.Select(kAccountField);
      return Step::kGoOn;
    }
    switch (key) {
      case kIns: {
        e.CLEAR(c.TRA_FILE);
        c.ACTION = 1;
        ADD_TRANS(p);
        AfterForm(run, c.ACTION.Long() == 0 ? e.POINTER(c.TRA_FILE) : 0);
        return Step::kGoOn;
      }
      case kEnter:
      case kCtrlEnter: {
        if (!run.ReadBar()) {
          run.Refill();
          return Step::kGoOn;
        }
        const int32_t record = e.POINTER(c.TRA_FILE);
        c.ACTION = 2;
        ADD_TRANS(p);
        AfterForm(run, record);
        return Step::kGoOn;
      }
      case kDel: {
        if (!run.ReadBar()) {
          run.Refill();
          return Step::kGoOn;
        }
        int32_t at = run.bar_position();
        c.ACTION = 3;
        ADD_TRANS(p);
        rows.Bound(run.account());
        if (rows.count() == 0) {
          run.ShowPage(1);  // the rows blank
          run.Select(kLoadField);  // the first transaction of the account, at once
          return Step::kGoOn;
        }
        at = std::min(at, rows.count());
        run.ShowPage(at, at);
        return Step::kGoOn;
      }
      case kF2: {
        if (!run.ReadBar()) return Step::kGoOn;
        // The checks of the bar's transaction; check printing reads the
        // file by another key, so the page is filled again around it.
        const int32_t record = e.POINTER(c.TRA_FILE);
        PRINT_CHECKS(p);
        AfterForm(run, record);
        return Step::kGoOn;
      }
      default: return Step::kGoOn;
    }
  }
};

}  // namespace

void LIST_TRANS(Program& p) {
  Checkbook& cb = p.cb;
  Register reg{p};
  const PagingKind kind{
      .help = "HLP_LIS1", .marker_col = 73,
      .account_label_col = 8, .account_col = 30, .bank_label_col = 47, .bank_col = 54,
      .selection = {.row = 4, .col = 65},  // a position marker: loads the register
      .separators = {5},
      .first_row = 8, .page = 15, .bar_col = 8,
      .date_col = 9, .check_col = 20, .cancel_col = 27, .payee_col = 31, .amount_col = 64,
      .headings = {{"Date", 11}, {"Chk No", 19}, {"Can", 26}, {"Payee", 44}, {"Amount", 65}},
      .blocks = {{8, 10}, {19, 6}, {26, 3}, {30, 32}, {63, 11}},
      .help_col = 9, .balance_col = 39,
      .rows = reg.rows,
      .amount = [&cb] { return cb.SYS.BALANCE.Get(); },
      .page_up_to_top = true,
      .keys = {kF2},
      .select = [&reg](PagingRun& run, Keycode) { return reg.Load(run); },
      .act = [&reg](PagingRun& run, Keycode key) { return reg.Act(run, key); },
  };
  RunPagingList(p, kind);
}

}  // namespace bramble
