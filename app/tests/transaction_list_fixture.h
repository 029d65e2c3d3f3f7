#ifndef BRAMBLE_APP_TESTS_TRANSACTION_LIST_FIXTURE_H_
#define BRAMBLE_APP_TESTS_TRANSACTION_LIST_FIXTURE_H_

// The lists of one bank account's transactions (the register, one payee's
// transactions, the outstanding checks) on the fakes: each list opened on
// its account with the keys that fill its other fields, and read back from
// the screen by its rows' check numbers, the row of its bar and the amount
// on its balance line.

#include <string>
#include <vector>

#include "app/tests/lookup_fixture.h"

namespace bramble {

// Where a list shows its rows and its balance.
struct TransactionListLayout {
  int first_row;  // screen row of the list's first row
  int rows;       // rows on a page
  int check_col;  // the check number's column (4 wide)
  int total_col;  // the balance's column on line 24 (9 wide)
};

class TransactionListTest : public LookupTest {
 protected:
  explicit TransactionListTest(const TransactionListLayout& layout) : layout_(layout) {}

  // The list started with the account number in the transaction buffer,
  // `fields` the keys that fill what it asks before its rows (they run
  // first), then the script.
  void OpenList(void (*list)(Program&), const std::string& account, int action, std::vector<Press> fields,
                std::vector<Press> script);

  // The check numbers of the rows, without the blank ones at the end.
  std::vector<std::string> Rows();
  // The row (1..rows) the bar is on, 0 when none.
  int Bar() const;
  // The amount on the balance line.
  std::string Total();

 private:
  TransactionListLayout layout_;
};

}  // namespace bramble

#endif  // BRAMBLE_APP_TESTS_TRANSACTION_LIST_FIXTURE_H_
