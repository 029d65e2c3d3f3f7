/*
 * Runs a small form that asks for an account and a last date, then has PurgeOldTransactions delete
 * by them. The procedure loop calls loop.handle with the current field, and each step goes on,
 * refuses and keeps the user in the form, or leaves. A step that goes on to another input stores
 * that input's prompt in cb.MESSAGE. The flag confirmed links the last two fields: the deletion
 * starts only after Enter or Ctrl+Enter at the confirmation.
 */
#include "app/util_delete.h"

#include "app/form_engine.h"
#include "app/lookup_lists.h"
#include "app/procedure_loop.h"
#include "app/purge_run.h"
#include "app/select_lookup.h"
#include "app/window_frame.h"
#include "data/date_time.h"
#include "data/string_functions.h"
#include "platform/keycodes.h"
#include "screen/picture_compiler.h"
#include "screen/rle.h"

namespace bramble {
namespace {

constexpr Picture kAccountPicture = Pic("@s10");
constexpr Picture kDatePicture = Pic("@d1");
constexpr uint8_t kLabelColor = 0x47;

constexpr char kEnterAccount[] = "Enter Bank Account Number";
constexpr char kEnterDate[] = "Enter Last Date to Delete";
constexpr char kConfirm[] = "Enter to DELETE; Esc to Abort";
constexpr char kTooLarge[] = "PRIOR BALANCE TOO LARGE";

// The numbers follow the order in which BuildDeleteScreen adds its markers, entries and pause,
// counted from 1, so a field added or moved there must be moved here too.
enum Fields { kMarker = 1, kAccount, kDate, kConfirmation, kRun };

struct DeleteScreen {
  ScreenDef def;
  int message;  // entry of the message line
};

DeleteScreen BuildDeleteScreen(Checkbook& cb) {
  ScreenBuilder s(11, 40, 0x4F);
  s.Help("HLP_FORM");
  s.RleText(1, 1, BoxImage(11, 40, BoxStyle::kDouble));
  s.RleText(3, 1, FrameLine('\xCC', '\xCD', '\xB9', 40));
  s.Text(2, 13, "File Maintenance");
  // 30 is also the width show_message centres to; the longest of the fixed messages, kConfirm,
  // takes 29.
  const int message = s.String(5, 6, 30);
  s.Marker(5, 36);
  s.Text(7, 8, "Account Number:").Color(kLabelColor);
  s.Entry(7, 25, kAccountPicture, cb.SYS.ACCOUNT_NO.ref()).AddFlags(entry_flag::kLeftJustify);
  s.Text(9, 11, "Last Date:").Color(kLabelColor);
  s.Entry(9, 23, kDatePicture, cb.END_DATE.ref());
  s.Pause(9, 31, " ");
  s.Marker(9, 32);
  return {s.Build(), message};
}

// Only the return value matters; the split parts are dropped.
bool IsDate(int32_t day_number) {
  int year = 0, month = 0, day = 0;
  return SplitDayNumber(day_number, &year, &month, &day);
}

}  // namespace

void UTIL_DELETE(Program& p) {
  FieldEntry& fields = p.fields;
  Checkbook& cb = p.cb;
  ScreenScope scope(p.screen);
  const DeleteScreen screen = BuildDeleteScreen(cb);
  p.screen.OPEN_SCREEN(screen.def);
  p.screen.SETCURSOR();
  fields.DISPLAY();

  auto show_message = [&] {
    ScreenVar(p.screen, screen.def, screen.message).Assign(Value::Text(CENTER(cb.MESSAGE.Text(), 30)));
  };
  auto refuse = [&](int field) {
    fields.BEEP();
    fields.SELECT(field);
    return Step::kRefuse;
  };
  // Set by the confirmation when Enter or Ctrl+Enter answered it; the run
  // starts only then.
  bool confirmed = false;

  ProcedureLoop loop;
  loop.ctrl_enter_last = kDate;             // Ctrl+Enter checks the fields up to the date
  loop.ctrl_enter_select = kConfirmation;   // and waits at the confirmation,
  loop.ctrl_enter_own = kConfirmation;      // where it confirms
  // The steps only store their prompt in cb.MESSAGE; this puts it on the screen.
  loop.at_top = [&] {
    show_message();
    return Step::kGoOn;
  };
  loop.handle = [&](int field, Keycode key) {
    // Handling any other field withdraws the confirmation, so an account or date changed after it
    // needs a new Enter.
    if (field != kRun) confirmed = false;
    switch (field) {
      case kMarker:
        if (key == kEsc) return Step::kLeave;
        cb.MESSAGE = kEnterAccount;
        return Step::kGoOn;
      case kAccount: {
        // The field shows the account as stored (the key ignores letter
        // case), so that what the screen gives back names it exactly.
        const LookupResult found = SelectLookup(p, {cb.SYS_FILE, cb.SYS_ACCOUNT_KEY, LIST_BACCNTS, kAccount, nullptr});
        if (found == LookupResult::kCancelled) return Step::kRefuse;  // the cursor stays in the field
        fields.DISPLAY(kAccount);
        cb.MESSAGE = kEnterDate;
        return Step::kGoOn;
      }
      case kDate:
        if (!IsDate(cb.END_DATE.Long())) return refuse(kDate);
        cb.MESSAGE = kConfirm;
        return Step::kGoOn;
      case kConfirmation:
        if (key != kEnter && key != kCtrlEnter) return refuse(kConfirmation);
        confirmed = true;
        return Step::kGoOn;
      case kRun: {
        // Reached without a confirmation, the step puts the cursor back on that field instead of
        // deleting.
        if (!confirmed) {
          fields.SELECT(kConfirmation);
          return Step::kRefuse;
        }
        // One confirmation serves one run: after a refusal below, the user must confirm again.
        confirmed = false;
        // The loop cannot redraw while the purge has control, so each phase is drawn and refreshed
        // from this callback.
        auto show = [&](std::string_view phase) {
          cb.MESSAGE = phase;
          show_message();
          fields.DISPLAY();
          p.display.Refresh();
        };
        const PurgeOutcome outcome = PurgeOldTransactions({p.engine, cb.TRA_FILE, cb.PAY_FILE, cb.ACN_FILE, kUpdateLog, &cb.STD_FILE},
                                                          cb.SYS.ACCOUNT_NO.Text(), cb.END_DATE.Long(), show);
        // The message is replaced because show has left the last phase in it.
        if (outcome == PurgeOutcome::kPriorBalanceTooLarge) {
          cb.MESSAGE = kTooLarge;
          return refuse(kDate);
        }
        if (outcome == PurgeOutcome::kNotADate) return refuse(kDate);
        // Any outcome other than the two refusals counts as done. ACTION is cleared only here, so
        // leaving by Esc does not signal a finished deletion.
        cb.ACTION = 0;
        return Step::kLeave;
      }
      default:
        return Step::kGoOn;
    }
  };
  RunProcedureLoop(p, loop);
}

}  // namespace bramble
