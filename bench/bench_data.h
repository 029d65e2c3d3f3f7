#ifndef BRAMBLE_BENCH_BENCH_DATA_H_
#define BRAMBLE_BENCH_BENCH_DATA_H_

// Generated checkbook data for the benchmarks: transactions spread over a
// number of bank accounts as a register fills over the years (dates rising,
// check numbers rising per account, deposits and automatic debits mixed
// in), the same rows for the file engine (record images) and for SQLite
// (column values). Generation is deterministic for a given seed.

#include <array>
#include <cstdint>
#include <random>
#include <string>
#include <vector>

namespace bramble::bench {

inline constexpr int kBankAccounts = 20;
inline constexpr uint64_t kSeed = 0x5eed2026;

struct GeneratedTransaction {
  std::string account_no;  // up to 10 characters, mixed case
  int32_t date = 0;        // day number
  char dep_with = 'W';     // 'D' deposit, 'W' withdrawal
  std::string check_no;    // four digits, "DEP" or "AUTO"
  char cancel = 'N';       // 'N' or 'Y'
  int16_t payee_no = 0;
  int32_t amount_cents = 0;
  int16_t accnt_no = 0;
  std::string comment;     // up to 40 characters
};

// The n-th bank account number (0-based), e.g. "Chk-000017".
std::string BankAccountNumber(int n);

// `count` transactions over kBankAccounts accounts, in the order they were
// entered (ascending dates across all accounts).
std::vector<GeneratedTransaction> GenerateTransactions(size_t count, uint64_t seed = kSeed);

// The ZEPHTRAN.DAT record image (68 bytes) of a transaction.
std::vector<uint8_t> TransactionRecord(const GeneratedTransaction& t);

// Record images of many transactions, one after another.
std::vector<uint8_t> TransactionRecords(const std::vector<GeneratedTransaction>& ts);

// The ZEPHSYS.DAT record image (39 bytes) of bank account n.
std::vector<uint8_t> BankAccountRecord(int n);

}  // namespace bramble::bench

#endif  // BRAMBLE_BENCH_BENCH_DATA_H_
