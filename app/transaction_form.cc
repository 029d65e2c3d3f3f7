#include "app/transaction_form.h"

#include <string>
#include <vector>

#include "app/form_engine.h"
#include "app/lookup_lists.h"
#include "app/select_lookup.h"
#include "app/transaction_save.h"
#include "data/date_time.h"
#include "data/string_functions.h"
#include "screen/picture_compiler.h"

namespace bramble {
namespace {

constexpr Picture kText1 = Pic("@s1"), kText4 = Pic("@s4"), kText15 = Pic("@s15"), kText30 = Pic("@s30"),
                  kText40 = Pic("@s40");
constexpr Picture kDate = Pic("@d1");
constexpr Picture kAmount = Pic("@n-9.2");

constexpr uint8_t kLabel = 0x1B;
constexpr char kNoCheckNumber[] = "CHECK NUMBERS END AT 9999";
constexpr Keycode kF2 = FKey(2);

// Field numbers of the form (field 1 is the position marker).
constexpr int kCanceledField = 3, kDateField = 4, kPayeeField = 6, kAmountField = 7, kAccountField = 8;

std::vector<uint8_t> Bytes(DataFile& f) { return {f.record(), f.record() + f.record_length()}; }

// What one run of the form keeps besides the engine's state.
struct TransactionEntry {
  explicit TransactionEntry(Program& program) : p(program), type(program.cb.TRA.DEP_WITH.Text()) {}

  Program& p;
  bool prepared = false;   // a new transaction got its defaults
  bool unnumbered = false;  // a new withdrawal for which no check number could be offered
  std::string type;        // the type as last handled: the deposit rule applies when it becomes "D"

  Checkbook& cb() { return p.cb; }

  // Every pass: the register's bank account, the names of the payee and
  // the spending account the transaction refers to, a new transaction's
  // defaults once.
  void AtTop(FormRun& run) {
    Checkbook& c = cb();
    FileEngine& e = p.engine;
    c.TRA.ACCOUNT_NO = c.SYS.ACCOUNT_NO.Get();
    c.PAY.PAYEE_NO = c.TRA.PAYEE_NO.Get();
    e.GET(c.PAY_FILE, c.PAY_PAYEE_NO_KEY);
    if (e.ERRORCODE() != 0) e.CLEAR(c.PAY_FILE);
    c.ACN.ACCOUNT_NO = c.TRA.ACCNT_NO.Get();
    e.GET(c.ACN_FILE, c.ACN_ACCNT_NO_KEY);
    if (e.ERRORCODE() != 0) e.CLEAR(c.ACN_FILE);
    if (!prepared && c.ACTION.Long() == 1 && CLIP(c.TRA.CHECK_NO.Text()).empty()) {
      c.TRA.DEP_WITH = "W";
      c.TRA.CANCEL = "N";
      c.TRA.DATE = c.WORK_DATE.Long();
      const std::string offered = OfferedCheckNumber(c.SYS.NEXT_CHK_NO.Long());
      c.TRA.CHECK_NO = offered;
      unnumbered = offered.empty();
      type = "W";
    }
    prepared = true;
    if (NoCheckNumberYet()) {
      c.MESSAGE = kNoCheckNumber;
      run.ShowMessage();
    }
    p.fields.DISPLAY();
  }

  // Until the user types a check number where none could be offered, the
  // message line says why the field is blank.
  bool NoCheckNumberYet() { return unnumbered && CLIP(cb().TRA.CHECK_NO.Text()).empty(); }

  // After each entry: F2, and the message about the check number.
  Step AfterEntry(Keycode key) {
    if (NoCheckNumberYet()) cb().MESSAGE = kNoCheckNumber;
    return key == kF2 ? StandardTransaction() : Step::kGoOn;
  }

  // F2 while adding: a standard transaction chosen from its list fills
  // the transaction. The list and the forms it opens may read other
  // transactions: the transaction comes back whole.
  Step StandardTransaction() {
    Checkbook& c = cb();
    FieldEntry& fields = p.fields;
    const int field = fields.FIELD();
    if (c.ACTION.Long() != 1) {
      fields.SELECT(field);
      return Step::kRefuse;
    }
    const std::vector<uint8_t> kept = Bytes(c.TRA_FILE);
    const int32_t saved_action = c.ACTION.Long();
    c.ACTION = 4;
    p.engine.CLEAR(c.STD_FILE);
    LIST_STDT(p);
    const bool chosen = c.ACTION.Long() == 0;
    c.ACTION = saved_action;
    std::copy(kept.begin(), kept.end(), c.TRA_FILE.record());
    if (!chosen) {
      fields.SELECT(field);
      return Step::kRefuse;
    }
    c.TRA.DEP_WITH = c.STD.DEP_WITH.Get();
    c.TRA.PAYEE_NO = c.STD.PAYEE_NO.Get();
    c.TRA.AMOUNT = c.STD.AMOUNT.Get();
    c.TRA.ACCNT_NO = c.STD.ACCNT_NO.Get();
    c.TRA.COMMENT = c.STD.COMMENT.Get();
    type = c.TRA.DEP_WITH.Text();
    if (type == "D") c.TRA.CHECK_NO = "DEP";  // its own payee stays
    fields.SELECT(kCanceledField);
    return Step::kRefuse;
  }

  // D/W: the deposit rule when the type becomes D (passing over the field
  // of a deposit keeps the payee the user chose).
  Step Type() {
    Checkbook& c = cb();
    const std::string now = c.TRA.DEP_WITH.Text();
    if (now == "D" && type != "D") {
      c.TRA.CHECK_NO = "DEP";
      const std::vector<uint8_t> payee = Bytes(c.PAY_FILE);
      c.PAY.PAYEE = "Deposit";
      p.engine.GET(c.PAY_FILE, c.PAY_PAYEE_KEY);
      if (p.engine.ERRORCODE() == 0) {
        c.TRA.PAYEE_NO = c.PAY.PAYEE_NO.Get();
      } else {
        std::copy(payee.begin(), payee.end(), c.PAY_FILE.record());
      }
    }
    type = now;
    return Step::kGoOn;
  }

  Step Date(FormRun& run) {
    int y = 0, m = 0, d = 0;
    if (!SplitDayNumber(cb().TRA.DATE.Long(), &y, &m, &d)) return run.Refuse(kDateField);
    return Step::kGoOn;
  }

  Step CheckNo() {
    if (CLIP(cb().TRA.CHECK_NO.Text()).empty()) cb().TRA.CHECK_NO = "AUTO";
    return Step::kGoOn;
  }

  // The payee or the spending account by the name typed; a cancelled
  // choice ends the handling with the cursor back in the field, so that
  // Ctrl+Enter never saves a name that was not chosen.
  Step Lookup(FormRun& run, DataFile& file, Key& key, Procedure list, int field, std::function<void()> take) {
    const LookupResult r = SelectLookup(p, {file, key, list, field, std::move(take), {{&cb().TRA_FILE, run.recno()}}});
    return r == LookupResult::kCancelled ? Step::kRefuse : Step::kGoOn;
  }

  Step Save(FormRun& run) {
    Checkbook& c = cb();
    const int32_t action = c.ACTION.Long();
    const SaveResult r = SaveTransaction(c, action, run.recno());
    if (r == SaveResult::kSaved) {
      c.ACTION = 0;
      return Step::kLeave;
    }
    c.MESSAGE = std::string(SaveRefusal(r));
    return run.Refuse(action == 3 ? run.pause_field() : kAmountField);
  }
};

}  // namespace

void ADD_TRANS(Program& p) {
  Checkbook& cb = p.cb;
  TransactionEntry entry(p);
  // The message line says from the start what the form will do.
  switch (cb.ACTION.Long()) {
    case 1: cb.MESSAGE = "Record will be Added"; break;
    case 2: cb.MESSAGE = "Record will be Changed"; break;
    case 3: cb.MESSAGE = "Press Enter to Delete"; break;
    default: break;
  }
  const FormKind kind{
      .file = cb.TRA_FILE, .height = 15, .width = 67, .title = "Transaction Processing", .title_col = 5,
      .title_color = kLabel, .message_col = 19, .help_col = 28,
      .fields = {
          {{{"(", 4, 5, kLabel}, {"D", 4, 6}, {")eposit/(", 4, 7, kLabel}, {"W", 4, 16}, {")ithdrawal:", 4, 17, kLabel}},
           4, 30, cb.TRA.DEP_WITH, &kText1, FieldRule::kRequired, nullptr, 0, 0, {{"W", 33}, {"D", 35}},
           [&entry](FormRun&, Keycode) { return entry.Type(); }},
          {{{"Canceled?:", 4, 46, kLabel}}, 4, 58, cb.TRA.CANCEL, &kText1, FieldRule::kRequired, nullptr, 0, 0,
           {{"N", 61}, {"Y", 63}}},
          {{{"Date:", 9, 49, kLabel}}, 9, 57, cb.TRA.DATE, &kDate, FieldRule::kNone, nullptr, 0, 0, {},
           [&entry](FormRun& run, Keycode) { return entry.Date(run); }},
          {{{"Check No:", 10, 4, kLabel}}, 10, 15, cb.TRA.CHECK_NO, &kText4, FieldRule::kNone, nullptr, 0,
           entry_flag::kUpper, {}, [&entry](FormRun&, Keycode) { return entry.CheckNo(); }},
          {{{"Payee:", 11, 7, kLabel}}, 11, 15, cb.PAY.PAYEE, &kText30, FieldRule::kNone, nullptr, 0, 0, {},
           [&entry, &cb](FormRun& run, Keycode) {
             return entry.Lookup(run, cb.PAY_FILE, cb.PAY_PAYEE_KEY, LIST_PAYEES, kPayeeField,
                                 [&cb] { cb.TRA.PAYEE_NO = cb.PAY.PAYEE_NO.Get(); });
           }},
          {{{"Amount:", 11, 47, kLabel}}, 11, 56, cb.TRA.AMOUNT, &kAmount},
          {{{"Account:", 12, 5, kLabel}}, 12, 15, cb.ACN.ACCOUNT, &kText15, FieldRule::kNone, nullptr, 0, 0, {},
           [&entry, &cb](FormRun& run, Keycode) {
             return entry.Lookup(run, cb.ACN_FILE, cb.ACN_ACCOUNT_KEY, LIST_ACCNTS, kAccountField,
                                 [&cb] { cb.TRA.ACCNT_NO = cb.ACN.ACCOUNT_NO.Get(); });
           }},
          {{{"Comment:", 13, 5, kLabel}}, 13, 15, cb.TRA.COMMENT, &kText40},
      },
      .message_row = 7,
      .help = "HLP_FOR1",
      .separator = Separator::kSingle,
      .labels = {{" Account No:", 2, 40, kLabel}},
      .shown = {{2, 54, 10, cb.SYS.ACCOUNT_NO}},
      .first_marker = {7, 50},
      .save_marker = {13, 55},
      .keys = {kF2},
      .at_top = [&entry](FormRun& run) { entry.AtTop(run); },
      .after_entry = [&entry](FormRun&, Keycode key) { return entry.AfterEntry(key); },
      .save = [&entry](FormRun& run) { return entry.Save(run); },
  };
  RunForm(p, kind);
}

}  // namespace bramble
