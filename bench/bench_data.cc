/*
 * Generates checkbook rows from one seeded random generator and turns them into fixed-length
 * record images. GenerateTransactions draws its values in a fixed order, so adding, dropping or
 * moving a single draw changes the rows that follow. The record functions use no randomness: the
 * same input gives the same bytes.
 */
#include "bench/bench_data.h"

#include <cstdio>
#include <cstring>

#include "data/checkbook_files.h"
#include "data/date_time.h"

namespace bramble::bench {
namespace {

constexpr std::array<const char*, 16> kWords = {"rent",   "groceries", "fuel",  "insurance", "repair",
                                                "school", "gift",      "power", "water",     "phone",
                                                "dentist", "books",    "tax",   "garden",    "club",
                                                "refund"};

std::string Comment(std::mt19937_64& rng) {
  std::string s;
  // Zero to four words, so a comment can be empty.
  int words = static_cast<int>(rng() % 5);
  for (int i = 0; i < words; ++i) {
    std::string w = kWords[rng() % kWords.size()];
    // The longest result with these words is 4 * 9 letters + 3 spaces = 39, so the limit takes
    // effect only with longer or more words.
    if (s.size() + w.size() + 1 > 40) break;
    if (!s.empty()) s += ' ';
    s += w;
  }
  return s;
}

}  // namespace

std::string BankAccountNumber(int n) {
  char buf[16];
  std::snprintf(buf, sizeof buf, "Chk-%06d", n + 1);
  return buf;
}

std::vector<GeneratedTransaction> GenerateTransactions(size_t count, uint64_t seed) {
  std::mt19937_64 rng(seed);
  std::array<int, kBankAccounts> next_check{};
  // The same first check number that BankAccountRecord stores in NEXT_CHK_NO.
  next_check.fill(1001);
  const int32_t first_day = DayNumber(2010, 1, 1);
  const int32_t days = 16 * 365;
  std::vector<GeneratedTransaction> out;
  out.reserve(count);
  for (size_t i = 0; i < count; ++i) {
    GeneratedTransaction t;
    int account = static_cast<int>(rng() % kBankAccounts);
    t.account_no = BankAccountNumber(account);
    // Spreads the rows evenly: row 500,000 of 1,000,000 falls on day offset 2920 of 5840. The
    // product is taken in 64 bits because a million rows times 5840 days overflows 32.
    t.date = first_day + static_cast<int32_t>(static_cast<uint64_t>(i) * days / count);
    // About 10% deposits, 20% automatic debits and 70% checks; only checks use up a number.
    uint64_t kind = rng() % 10;
    if (kind == 0) {
      t.dep_with = 'D';
      t.check_no = "DEP";
    } else if (kind <= 2) {
      t.check_no = "AUTO";
    } else {
      char buf[8];
      std::snprintf(buf, sizeof buf, "%04d", next_check[account]);
      t.check_no = buf;
      // Wraps from 9999 to 1000 so that the number keeps four digits.
      next_check[account] = next_check[account] == 9999 ? 1000 : next_check[account] + 1;
    }
    t.cancel = rng() % 4 == 0 ? 'N' : 'Y';
    t.payee_no = static_cast<int16_t>(1 + rng() % 300);
    t.amount_cents = static_cast<int32_t>(100 + rng() % 250000);
    t.accnt_no = static_cast<int16_t>(1 + rng() % 60);
    t.comment = Comment(rng);
    out.push_back(std::move(t));
  }
  return out;
}

std::vector<uint8_t> TransactionRecord(const GeneratedTransaction& t) {
  // Fields not assigned below stay zero bytes. The record object writes through this buffer's
  // pointer, so the buffer must not be resized meanwhile.
  std::vector<uint8_t> buf(kZephTran.record_length, 0);
  TraRecord r(buf.data());
  r.ACCOUNT_NO = t.account_no;
  r.DATE = t.date;
  r.DEP_WITH = std::string(1, t.dep_with);
  r.CHECK_NO = t.check_no;
  r.CANCEL = std::string(1, t.cancel);
  r.PAYEE_NO = static_cast<int32_t>(t.payee_no);
  r.AMOUNT = t.amount_cents / 100.0;
  r.ACCNT_NO = static_cast<int32_t>(t.accnt_no);
  r.COMMENT = t.comment;
  return buf;
}

std::vector<uint8_t> TransactionRecords(const std::vector<GeneratedTransaction>& ts) {
  std::vector<uint8_t> out;
  out.reserve(ts.size() * kZephTran.record_length);
  for (const GeneratedTransaction& t : ts) {
    std::vector<uint8_t> r = TransactionRecord(t);
    out.insert(out.end(), r.begin(), r.end());
  }
  return out;
}

std::vector<uint8_t> BankAccountRecord(int n) {
  std::vector<uint8_t> buf(kZephSys.record_length, 0);
  SysRecord r(buf.data());
  r.ACCOUNT_NO = BankAccountNumber(n);
  r.BANK = "First Bank of Bramble";
  r.BALANCE = 1000.0;
  r.NEXT_CHK_NO = 1001;
  r.ORDER_LIST = n + 1;
  return buf;
}

}  // namespace bramble::bench
