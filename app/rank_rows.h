#ifndef BRAMBLE_APP_RANK_ROWS_H_
#define BRAMBLE_APP_RANK_ROWS_H_

// The transactions of one bank account as rows of a list (the register):
// the stretch of TRA:DATE_KEY that holds the account's entries, from the
// rank of its first to the rank of its last, in date and check-number
// order. Ranks are 32-bit, so a key of any size keeps every account to
// its own stretch.
//
// The stretch is bounded by the lowest and the highest key value the
// account can have (any date, any check number), not by the next bank
// account on file: transactions of an account number that no bank
// account has, and dates that are no valid day numbers, stay outside
// every other account's register. Letter case does not count (the key
// folds it).
//
// Rows are read by rank through the key's rank aid; rows read one after
// another follow with NEXT.

#include <cstdint>
#include <string>

#include "app/paging_view.h"
#include "app/program.h"

namespace bramble {

class RankRows final : public RowSource {
 public:
  explicit RankRows(Program& p) : p_(p) {}

  // The stretch of the account (its number as stored, or as typed).
  // Leaves the transaction's buffer blank.
  void Bound(const std::string& account);
  int32_t first() const { return first_; }  // rank of the first row, 0 when none
  int32_t last() const { return last_; }    // rank of the last row, 0 when none
  // The position of the file's current record (its rank less the first
  // one's), 0 when it lies outside the stretch.
  int32_t PositionOfCurrent();

  int32_t count() override { return first_ == 0 ? 0 : last_ - first_ + 1; }
  bool Read(int32_t i) override;
  int32_t PositionOf(int32_t record) override;
  void Forget() override { read_ = 0; }

 private:
  Program& p_;
  std::string account_;
  int32_t first_ = 0, last_ = 0;
  int32_t read_ = 0;  // the position read last, while the sequence stands on it
};

}  // namespace bramble

#endif  // BRAMBLE_APP_RANK_ROWS_H_
