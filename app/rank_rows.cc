/*
 * Finds one account's stretch of the date key and reads its rows by position, where position i has
 * rank first_ + i - 1. Until Bound finds entries the list is empty. The bounds are kept, not
 * followed, so a change to the key's entries calls for Bound again.
 */
#include "app/rank_rows.h"

#include <climits>

#include "data/string_functions.h"

namespace bramble {
namespace {

// The lowest or the highest key value of the account into the buffer.
void AccountBound(Checkbook& cb, const std::string& account, bool highest) {
  cb.engine.CLEAR(cb.TRA_FILE);
  cb.TRA.ACCOUNT_NO = account;
  cb.TRA.DATE = highest ? INT32_MAX : INT32_MIN;
  cb.TRA.CHECK_NO = Value::Text(std::string(4, highest ? '\xFF' : '\0'));
}

}  // namespace

void RankRows::Bound(const std::string& account) {
  Checkbook& cb = p_.cb;
  FileEngine& e = p_.engine;
  Key& key = cb.TRA_DATE_KEY;
  account_ = account;
  first_ = last_ = 0;
  read_ = 0;
  AccountBound(cb, account, false);
  e.SET(key, key);
  e.NEXT(cb.TRA_FILE);
  if (e.ERRORCODE() == 0 && UPPER(cb.TRA.ACCOUNT_NO.Text()) == UPPER(account)) {
    first_ = e.POINTER(key);
    AccountBound(cb, account, true);
    e.SET(key, key);
    e.NEXT(cb.TRA_FILE);
    // The second NEXT lands just past the stretch: entries at ranks 5 to 9 give 10 - 1 = 9. With
    // nothing beyond, the key's last rank ends it.
    last_ = e.ERRORCODE() == 0 ? e.POINTER(key) - 1 : e.RECORDS(key);
  }
  e.CLEAR(cb.TRA_FILE);
}

int32_t RankRows::PositionOfCurrent() {
  if (first_ == 0 || p_.engine.POINTER(p_.cb.TRA_FILE) == 0) return 0;
  const int32_t rank = p_.engine.POINTER(p_.cb.TRA_DATE_KEY);
  return rank >= first_ && rank <= last_ ? rank - first_ + 1 : 0;
}

bool RankRows::Read(int32_t i) {
  if (i < 1 || i > count()) return false;
  FileEngine& e = p_.engine;
  DataFile& tran = p_.cb.TRA_FILE;
  // After row 3, row 4 needs only NEXT; a jump or an earlier failure sets the rank afresh.
  if (read_ == 0 || i != read_ + 1) e.SET(p_.cb.TRA_DATE_KEY, first_ + i - 1);
  e.NEXT(tran);
  read_ = e.ERRORCODE() == 0 ? i : 0;
  return read_ != 0;
}

int32_t RankRows::PositionOf(int32_t record) {
  read_ = 0;
  p_.engine.GET(p_.cb.TRA_FILE, record);
  if (p_.engine.ERRORCODE() != 0) return 0;
  return PositionOfCurrent();
}

}  // namespace bramble
