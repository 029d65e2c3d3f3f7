/*
 * Loads the engine's data files from record images and pages through one bank account's
 * transactions by rank in the date key. The session holds the engine and both files, whose record
 * buffers and sequence positions are shared state that the register code moves and reads back.
 * Opening a register works out the account's rank range, then fills its last page. Paging up
 * starts from where the previous fill left the date sequence, so it needs an opened register.
 */
#include "bench/engine_peer.h"

#include <algorithm>
#include <cstring>

#include "bench/bench_harness.h"

namespace bramble::bench {

EngineSession::EngineSession(const std::string& dir)
    : engine(fs, clock, errors, open_files),
      tran(kZephTran, dir + "/ZEPHTRAN.DAT"),
      sys(kZephSys, dir + "/ZEPHSYS.DAT") {}

void EngineSession::Check(const char* what) {
  if (engine.ERRORCODE() != 0) Die(std::string(what) + ": " + engine.ERROR());
}

void EngineSession::Open() {
  if (engine.OPEN(tran) != 0) Check("OPEN ZEPHTRAN");
  if (engine.OPEN(sys) != 0) Check("OPEN ZEPHSYS");
}

void EngineSession::Create() {
  if (engine.CREATE(tran) != 0) Check("CREATE ZEPHTRAN");
  if (engine.CREATE(sys) != 0) Check("CREATE ZEPHSYS");
}

void EngineSession::AddAll(const std::vector<uint8_t>& records) {
  const size_t len = tran.record_length();
  engine.STREAM(tran);
  // The vector must hold whole records, since each pass copies a full record length from `at`.
  for (size_t at = 0; at < records.size(); at += len) {
    std::memcpy(tran.record(), &records[at], len);
    engine.ADD(tran);
    Check("ADD");
  }
  engine.FLUSH(tran);
}

void EngineSession::AddBankAccounts() {
  for (int n = 0; n < kBankAccounts; ++n) {
    std::vector<uint8_t> r = BankAccountRecord(n);
    std::memcpy(sys.record(), r.data(), r.size());
    engine.ADD(sys);
    Check("ADD bank account");
  }
}

Register::Register(EngineSession& s, std::string account) : s_(s), account_(std::move(account)) {}

bool Register::AccountIs(const std::string& account) {
  std::string padded = account;
  padded.resize(10, ' ');
  return std::memcmp(s_.tran.record(), padded.data(), 10) == 0;
}

// Finds the ranks by positioning alone, without reading the rows between. The last rank is one
// below the first transaction found from the next bank account on, or the key's record count when
// there is none. With first 41 and the next account starting at 101, lastpos is 100 and shown is
// 60 clamped to 15. If the account has no transactions, both searches land on 41, so lastpos is 40
// and shown 0.
void Register::ComputeRange() {
  FileEngine& e = s_.engine;
  Key& date_key = s_.date_key();
  TraRecord tra(s_.tran.record());
  SysRecord sys(s_.sys.record());
  const int32_t remembered = e.POINTER(date_key);
  e.CLEAR(s_.tran);
  tra.ACCOUNT_NO = account_;
  e.SET(date_key, date_key);
  e.NEXT(s_.tran);
  range_ = {};
  if (e.ERRORCODE() == 0) {
    range_.first = e.POINTER(date_key);
    sys.ACCOUNT_NO = account_;
    e.SET(s_.account_key(), s_.account_key());
    e.NEXT(s_.sys);
    e.NEXT(s_.sys);
    if (e.ERRORCODE() == 0) {
      std::string next = sys.ACCOUNT_NO.Text();
      e.CLEAR(s_.tran);
      tra.ACCOUNT_NO = next;
      e.SET(date_key, date_key);
      e.NEXT(s_.tran);
      range_.lastpos = e.ERRORCODE() == 0 ? e.POINTER(date_key) - 1 : e.RECORDS(date_key);
    } else {
      range_.lastpos = e.RECORDS(date_key);
    }
    range_.shown = std::clamp(range_.lastpos - range_.first + 1, 0, kPage);
  }
  // The bank account again, and the transaction sequence where it was.
  sys.ACCOUNT_NO = account_;
  e.SET(s_.account_key(), s_.account_key());
  e.NEXT(s_.sys);
  e.CLEAR(s_.tran);
  e.SET(date_key, remembered);
  e.NEXT(s_.tran);
}

int Register::Fill() {
  FileEngine& e = s_.engine;
  Key& date_key = s_.date_key();
  const int32_t shown = range_.shown;
  e.SKIP(s_.tran, shown - 1);
  // Near the end the page is measured back from lastpos instead of from the current row, and the
  // loop below also stops at lastpos to stay out of the next account.
  if (e.Eof(s_.tran) || e.POINTER(date_key) + shown - 1 >= range_.lastpos) {
    e.SET(date_key, range_.lastpos);
    e.SKIP(s_.tran, -shown);
  } else {
    e.SKIP(s_.tran, -(shown - 1));
  }
  rows_.clear();
  for (int32_t bar = 1; bar <= shown; ++bar) {
    if (e.Eof(s_.tran) || e.POINTER(date_key) > range_.lastpos) break;
    e.NEXT(s_.tran);
    s_.Check("NEXT in the register");
    if (!AccountIs(account_)) Die("the register shows another account's transaction");
    rows_.push_back(static_cast<uint32_t>(e.POINTER(s_.tran)));
  }
  e.CLEAR(s_.tran);
  return static_cast<int>(rows_.size());
}

int Register::Open() {
  FileEngine& e = s_.engine;
  ComputeRange();
  e.CLEAR(s_.tran);
  if (range_.shown == 0) return 0;
  e.SET(s_.date_key(), range_.lastpos);
  e.NEXT(s_.tran);
  e.SKIP(s_.tran, -1);
  return Fill();
}

int Register::PageUp() {
  FileEngine& e = s_.engine;
  Key& date_key = s_.date_key();
  e.SKIP(s_.tran, -(2 * kPage - 1));
  // Near the account's start the page is anchored at range_.first, because a relative skip could
  // land among the preceding account's rows, on which Fill dies.
  if (e.Bof(s_.tran) || e.POINTER(date_key) - (2 * kPage - 1) <= range_.first) {
    e.SET(date_key, range_.first);
    e.NEXT(s_.tran);
    e.SKIP(s_.tran, -1);
  } else {
    e.NEXT(s_.tran);
    e.SKIP(s_.tran, -2);
  }
  return Fill();
}

}  // namespace bramble::bench
