/*
 * Each LIST_ procedure binds a file, the key that orders it, the form that updates it and a window
 * layout into a ListKind, and RunList does the rest. Columns point at record buffer fields, so a
 * row shows what the buffers hold when it is drawn. In each layout first_row plus page equals
 * height (4 + 6 = 10 for bank accounts), which keeps the rows above the window's last line.
 */
#include "app/lookup_lists.h"

#include "app/list_engine.h"
#include "app/lookup_forms.h"
#include "screen/picture_compiler.h"

namespace bramble {
namespace {

constexpr Picture kAmount = Pic("@n-9.2");

}  // namespace

void LIST_BACCNTS(Program& p) {
  Checkbook& cb = p.cb;
  const ListKind kind{
      .file = cb.SYS_FILE, .key = cb.SYS_ORD_LIST_KEY, .form = ADD_BACCNTS, .height = 10, .width = 41,
      .color = 0x70, .title = "Bank Accounts", .title_col = 15, .help_col = 15, .page = 6, .first_row = 4,
      .bar_col = 4, .bar_width = 35,
      .columns = {{5, cb.SYS.BANK, 20}, {28, cb.SYS.ACCOUNT_NO, 10}},
  };
  RunList(p, kind);
}

// PayeeInUse looks at transactions alone, so a payee can be deleted while a standard transaction
// still holds its number; number_references names that field for the numbering.
void LIST_PAYEES(Program& p) {
  Checkbook& cb = p.cb;
  const ListKind kind{
      .file = cb.PAY_FILE, .key = cb.PAY_PAYEE_KEY, .form = ADD_PAYEES, .height = 18, .width = 42, .color = 0x4F,
      .title = "Payees", .title_col = 19, .help_col = 16, .page = 12, .first_row = 6, .bar_col = 6,
      .bar_width = 32,
      .columns = {{7, cb.PAY.PAYEE, 30}},
      .locator_width = 30, .locator_field = cb.PAY.PAYEE,
      .number_key = &cb.PAY_PAYEE_NO_KEY, .number_field = cb.PAY.PAYEE_NO,
      .number_references = {{&cb.STD_FILE, cb.STD.PAYEE_NO}},
  };
  RunList(p, kind);
}

void LIST_ACCNTS(Program& p) {
  Checkbook& cb = p.cb;
  const ListKind kind{
      .file = cb.ACN_FILE, .key = cb.ACN_ACCOUNT_KEY, .form = ADD_ACCNTS, .height = 16, .width = 27,
      .color = 0x4F, .title = "Accounts", .title_col = 11, .help_col = 8, .page = 10, .first_row = 6,
      .bar_col = 6, .bar_width = 17,
      .columns = {{7, cb.ACN.ACCOUNT, 15}},
      .locator_width = 15, .locator_field = cb.ACN.ACCOUNT,
      .number_key = &cb.ACN_ACCNT_NO_KEY, .number_field = cb.ACN.ACCOUNT_NO,
      .number_references = {{&cb.STD_FILE, cb.STD.ACCNT_NO}},
  };
  RunList(p, kind);
}

// The file stores just the numbers of payee and account, so two columns come from the PAY and ACN
// buffers, which before_row must fill again for each row.
void LIST_STDT(Program& p) {
  Checkbook& cb = p.cb;
  const ListKind kind{
      .file = cb.STD_FILE, .key = cb.STD_DEP_WITH_KEY, .form = ADD_STDT, .height = 16, .width = 70,
      .color = 0x3F, .title = "Standard Transactions", .title_col = 26, .help_col = 30, .page = 10,
      .first_row = 6, .bar_col = 3, .bar_width = 66,
      .columns = {{4, cb.STD.DEP_WITH, 1}, {8, cb.PAY.PAYEE, 30}, {41, cb.ACN.ACCOUNT, 15},
                  {59, cb.STD.AMOUNT, 0, &kAmount}},
      .headings = {{"D/W", 3}, {"Payee", 20}, {"Account", 45}, {"Amount", 61}},
      .underlines = {{3, 3}, {8, 30}, {41, 15}, {59, 9}},
      .before_row = ReadStandardNames,  // each row shows the payee's and the account's names
  };
  RunList(p, kind);
}

}  // namespace bramble
