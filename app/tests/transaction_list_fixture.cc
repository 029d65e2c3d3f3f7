/*
 * Starts a transaction list with scripted keys, then reads its rows, bar and balance back from the
 * screen cells that the layout names.
 */
#include "app/tests/transaction_list_fixture.h"

#include <utility>

namespace bramble {

namespace {
constexpr uint8_t kBar = 0x07;  // the grey rows' colour reversed
}  // namespace

void TransactionListTest::OpenList(void (*list)(Program&), const std::string& account, int action,
                                   std::vector<Press> fields, std::vector<Press> script) {
  // Cleared before the account is set, so the clearing cannot wipe it.
  engine().CLEAR(cb().TRA_FILE);
  cb().TRA.ACCOUNT_NO = account;
  cb().ACTION = action;
  script.insert(script.begin(), std::make_move_iterator(fields.begin()), std::make_move_iterator(fields.end()));
  Play(list, std::move(script));
}

std::vector<std::string> TransactionListTest::Rows() {
  std::vector<std::string> out;
  for (int r = 0; r < layout_.rows; ++r) {
    std::string c = display.Text(layout_.first_row + r, layout_.check_col, 4);
    // On a blank row npos + 1 wraps to 0, giving an empty string; blanks between filled rows stay,
    // so positions still match.
    out.push_back(c.substr(0, c.find_last_not_of(' ') + 1));
  }
  while (!out.empty() && out.back().empty()) out.pop_back();
  return out;
}

int TransactionListTest::Bar() const {
  // Counts from 1, leaving 0 free for no bar.
  for (int r = 1; r <= layout_.rows; ++r)
    if (Attr(layout_.first_row - 1 + r, layout_.check_col) == kBar) return r;
  return 0;
}

std::string TransactionListTest::Total() { return display.Text(24, layout_.total_col, 9); }

}  // namespace bramble
