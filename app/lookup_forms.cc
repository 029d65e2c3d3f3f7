/*
 * Each ADD_ procedure describes one file's form as a FormKind table of window, fields, rules and
 * handlers, and gives it to RunForm, which calls back into the handlers here. The delete checks
 * return true while a transaction still refers to the record, and leave the matching text in
 * MESSAGE. They search through the shared TRA record buffer, so what it held before is gone
 * afterwards. ADD_STDT also borrows the PAY and ACN buffers: ReadStandardNames turns the stored
 * numbers into names there, and the two lookups turn a name back into a number.
 */
#include "app/lookup_forms.h"

#include <climits>

#include "app/form_engine.h"
#include "app/lookup_lists.h"
#include "app/select_lookup.h"
#include "data/string_functions.h"
#include "screen/picture_compiler.h"

namespace bramble {
namespace {

// The field tables hold the addresses of these pictures, so the pictures have to outlive the
// running form.
constexpr Picture kText1 = Pic("@s1"), kText2 = Pic("@s2"), kText5 = Pic("@s5"), kText10 = Pic("@s10"),
                  kText15 = Pic("@s15"), kText20 = Pic("@s20"), kText25 = Pic("@s25"), kText30 = Pic("@s30"),
                  kText40 = Pic("@s40");
constexpr Picture kCheckNo = Pic("@n4");
constexpr Picture kAmount = Pic("@n-9.2");
constexpr Picture kCount = Pic("@n,6");

constexpr uint8_t kLabel = 0x1B;  // the standard transaction form's labels
constexpr char kInUse[] = "Cannot DELETE; Record in Use";
constexpr char kConfirm[] = "Press Enter to Delete";

// Letter case does not count: "ab1" and "AB1" are the same account.
bool SameAccount(const Field& a, const Field& b) { return UPPER(a.Text()) == UPPER(b.Text()); }

// The bank account's transactions are found by its key: the first entry
// of the account in date order.
bool BankAccountHasTransactions(FormRun& run) {
  Program& p = run.program();
  Checkbook& cb = p.cb;
  FileEngine& e = p.engine;
  // Clearing leaves the rest of the key empty, so SET stops ahead of the account's dated entries;
  // a date left over in the buffer could put it past some of them.
  e.CLEAR(cb.TRA_FILE);
  cb.TRA.ACCOUNT_NO = cb.SYS.ACCOUNT_NO.Get();
  e.SET(cb.TRA_DATE_KEY, cb.TRA_DATE_KEY);
  e.NEXT(cb.TRA_FILE);
  // NEXT gives the first entry from that position on, which belongs to a later account when this
  // one has none, hence the comparison.
  const bool used = e.ERRORCODE() == 0 && SameAccount(cb.TRA.ACCOUNT_NO, cb.SYS.ACCOUNT_NO);
  cb.MESSAGE = used ? kInUse : kConfirm;
  return used;
}

// "Searching..." shows while the transactions are read.
bool Searched(FormRun& run, bool (*in_use)(Program&, int32_t), const Field& number) {
  Program& p = run.program();
  p.cb.MESSAGE = "Searching...";
  // The text must reach the screen before the search starts, as nothing is drawn until in_use
  // returns.
  run.ShowMessage();
  p.display.Refresh();
  const bool used = in_use(p, number.Long());
  p.cb.MESSAGE = used ? kInUse : kConfirm;
  return used;
}

// The form edits the name in PAY.PAYEE, but the record stores a number, so the callback copies
// PAYEE_NO into STD. A cancelled lookup refuses the field; other results let the form go on. The 1
// is Payee's place in ADD_STDT's field table counted from 0, so reordering that table means
// changing it here too.
Step PayeeLookup(FormRun& run, Keycode) {
  Program& p = run.program();
  Checkbook& cb = p.cb;
  const LookupResult r = SelectLookup(
      p, {cb.PAY_FILE, cb.PAY_PAYEE_KEY, LIST_PAYEES, run.field_number(1),
          [&cb] { cb.STD.PAYEE_NO = cb.PAY.PAYEE_NO.Get(); }, {{&cb.STD_FILE, run.recno()}}});
  return r == LookupResult::kCancelled ? Step::kRefuse : Step::kGoOn;
}

// Works as PayeeLookup does, with ACN's number going to STD.ACCNT_NO and 2 as the place of Account
// in the table.
Step AccountLookup(FormRun& run, Keycode) {
  Program& p = run.program();
  Checkbook& cb = p.cb;
  const LookupResult r = SelectLookup(
      p, {cb.ACN_FILE, cb.ACN_ACCOUNT_KEY, LIST_ACCNTS, run.field_number(2),
          [&cb] { cb.STD.ACCNT_NO = cb.ACN.ACCOUNT_NO.Get(); }, {{&cb.STD_FILE, run.recno()}}});
  return r == LookupResult::kCancelled ? Step::kRefuse : Step::kGoOn;
}

}  // namespace

void ReadStandardNames(Program& p) {
  Checkbook& cb = p.cb;
  FileEngine& e = p.engine;
  cb.PAY.PAYEE_NO = cb.STD.PAYEE_NO.Get();
  e.GET(cb.PAY_FILE, cb.PAY_PAYEE_NO_KEY);
  // A failed GET must not leave the name of an earlier record to be shown with this one.
  if (e.ERRORCODE() != 0) e.CLEAR(cb.PAY_FILE);
  cb.ACN.ACCOUNT_NO = cb.STD.ACCNT_NO.Get();
  e.GET(cb.ACN_FILE, cb.ACN_ACCNT_NO_KEY);
  if (e.ERRORCODE() != 0) e.CLEAR(cb.ACN_FILE);
}

bool PayeeInUse(Program& p, int32_t payee_no) {
  // The payee key holds (account, payee, date, check number): for each
  // bank account the transactions name, one look at its entries of the
  // payee, then on past the account's last entry.
  Checkbook& cb = p.cb;
  FileEngine& e = p.engine;
  e.SET(cb.TRA_PAYEE_KEY);
  e.NEXT(cb.TRA_FILE);
  while (e.ERRORCODE() == 0) {
    // Kept as a copy, because the CLEAR below wipes the buffer it comes from.
    const std::string account = cb.TRA.ACCOUNT_NO.Text();
    e.CLEAR(cb.TRA_FILE);
    cb.TRA.ACCOUNT_NO = account;
    cb.TRA.PAYEE_NO = payee_no;
    // With date and check number empty, this stops ahead of the payee's entries in the account.
    // Looking for payee 5 where account A has payees 2 and 9 and account B has 5: NEXT gives (A,
    // 9), no match; the jump past A then reads (B, 5), and the next round returns true.
    e.SET(cb.TRA_PAYEE_KEY, cb.TRA_PAYEE_KEY);
    e.NEXT(cb.TRA_FILE);
    // Nothing follows this position in the key, so there is no later account to try either.
    if (e.ERRORCODE() != 0) return false;
    if (UPPER(cb.TRA.ACCOUNT_NO.Text()) == UPPER(account) && cb.TRA.PAYEE_NO.Long() == payee_no) return true;
    e.CLEAR(cb.TRA_FILE);
    cb.TRA.ACCOUNT_NO = account;
    // The highest values for the rest of the key carry SET past the account's other entries
    // without reading them one by one.
    cb.TRA.PAYEE_NO = SHRT_MAX;
    cb.TRA.DATE = INT32_MAX;
    cb.TRA.CHECK_NO = "\xFF\xFF\xFF\xFF";
    e.SET(cb.TRA_PAYEE_KEY, cb.TRA_PAYEE_KEY);
    // Steps over an entry that still belongs to the account, so the outer loop starts again on the
    // next account's first transaction or ends with the error code set.
    do {
      e.NEXT(cb.TRA_FILE);
    } while (e.ERRORCODE() == 0 && UPPER(cb.TRA.ACCOUNT_NO.Text()) == UPPER(account));
  }
  return false;
}

bool SpendingAccountInUse(Program& p, int32_t accnt_no) {
  // No key holds the spending account: the file is read in record order,
  // many records to a read, up to the first transaction that names it.
  Checkbook& cb = p.cb;
  // The test reads the TRA buffer, which therefore holds the record being looked at on each call.
  return p.engine.FindRecord(cb.TRA_FILE, [&cb, accnt_no] { return cb.TRA.ACCNT_NO.Long() == accnt_no; });
}

// Transactions refer to a bank account by the text of its number, so a changed number would cut
// them off from it; that is why changing starts after that field.
void ADD_BACCNTS(Program& p) {
  Checkbook& cb = p.cb;
  const FormKind kind{
      .file = cb.SYS_FILE, .height = 13, .width = 39, .title = "Bank Accounts", .title_col = 14,
      .message_col = 6, .help_col = 14,
      .fields = {
          {{{"Account No:", 7, 4}}, 7, 17, cb.SYS.ACCOUNT_NO, &kText10, FieldRule::kUnique, &cb.SYS_ACCOUNT_KEY},
          {{{"Bank:", 8, 4}}, 8, 17, cb.SYS.BANK, &kText20, FieldRule::kRequired},
          {{{"Check No:", 9, 4}}, 9, 22, cb.SYS.NEXT_CHK_NO, &kCheckNo, FieldRule::kNone, nullptr, 99999},
          {{{"Balance:", 10, 4}}, 10, 17, cb.SYS.BALANCE, &kAmount},
          {{{"List Order:", 11, 4}}, 11, 20, cb.SYS.ORDER_LIST, &kCount, FieldRule::kUnique, &cb.SYS_ORD_LIST_KEY,
           32767},
      },
      .change_starts_at = 3,  // the account number stays as it is
      .delete_check = BankAccountHasTransactions,
  };
  RunForm(p, kind);
}

// Transactions hold the payee's number and not the name, so a payee can be renamed without
// touching them. The number is no field of the form; LIST_PAYEES names it as its number field.
void ADD_PAYEES(Program& p) {
  Checkbook& cb = p.cb;
  const FormKind kind{
      .file = cb.PAY_FILE, .height = 15, .width = 46, .title = "Payees", .title_col = 21, .message_col = 9,
      .help_col = 18,
      .fields = {
          {{{"Payee:", 7, 6}}, 7, 14, cb.PAY.PAYEE, &kText30, FieldRule::kUnique, &cb.PAY_PAYEE_KEY},
          {{{"Address:", 9, 4}}, 9, 14, cb.PAY.ADDRESS1, &kText25},
          {{{"Address:", 10, 4}}, 10, 14, cb.PAY.ADDRESS2, &kText20},
          {{{"City:", 11, 7}}, 11, 14, cb.PAY.CITY, &kText15},
          {{{"State:", 12, 6}}, 12, 14, cb.PAY.STATE, &kText2, FieldRule::kNone, nullptr, 0, entry_flag::kUpper},
          {{{"Zip:", 13, 8}}, 13, 14, cb.PAY.ZIP, &kText5, FieldRule::kNone, nullptr, 0,
           entry_flag::kUpper | entry_flag::kNumLock},
      },
      .delete_check = [&cb](FormRun& run) { return Searched(run, PayeeInUse, cb.PAY.PAYEE_NO); },
  };
  RunForm(p, kind);
}

void ADD_ACCNTS(Program& p) {
  Checkbook& cb = p.cb;
  const FormKind kind{
      .file = cb.ACN_FILE, .height = 10, .width = 36, .title = "Accounts", .title_col = 15, .message_col = 4,
      .help_col = 13,
      .fields = {{{{"Account:", 8, 4}}, 8, 14, cb.ACN.ACCOUNT, &kText15, FieldRule::kUnique, &cb.ACN_ACCOUNT_KEY}},
      .delete_check = [&cb](FormRun& run) { return Searched(run, SpendingAccountInUse, cb.ACN.ACCOUNT_NO); },
  };
  RunForm(p, kind);
}

// There is no delete check here, so deleting a standard transaction starts no search.
void ADD_STDT(Program& p) {
  Checkbook& cb = p.cb;
  const FormKind kind{
      .file = cb.STD_FILE, .height = 13, .width = 55, .title = "Standard Transactions", .title_col = 18,
      .title_color = kLabel, .message_col = 14, .help_col = 22,
      .fields = {
          {{{"(", 7, 4, kLabel}, {"D", 7, 5}, {")eposit/(", 7, 6, kLabel}, {"W", 7, 15}, {")ithdrawal:", 7, 16, kLabel}},
           7, 29, cb.STD.DEP_WITH, &kText1, FieldRule::kRequired, nullptr, 0, 0, {{"W", 31}, {"D", 33}}},
          {{{"Payee:", 8, 4, kLabel}}, 8, 12, cb.PAY.PAYEE, &kText30, FieldRule::kNone, nullptr, 0, 0, {},
           PayeeLookup},
          {{{"Account:", 9, 4, kLabel}}, 9, 14, cb.ACN.ACCOUNT, &kText15, FieldRule::kNone, nullptr, 0, 0, {},
           AccountLookup},
          {{{"Amount:", 10, 4, kLabel}}, 10, 13, cb.STD.AMOUNT, &kAmount},
          {{{"Comment:", 11, 4, kLabel}}, 11, 14, cb.STD.COMMENT, &kText40},
      },
      // The record keeps the payee's and the account's numbers; the form
      // shows and edits their names.
      .at_top = [&p](FormRun&) {
        // The names must be in the PAY and ACN buffers before DISPLAY, since the Payee and Account
        // fields show those buffers.
        ReadStandardNames(p);
        p.fields.DISPLAY();
      },
  };
  RunForm(p, kind);
}

}  // namespace bramble
