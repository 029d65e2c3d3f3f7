#ifndef BRAMBLE_BENCH_ENGINE_PEER_H_
#define BRAMBLE_BENCH_ENGINE_PEER_H_

// The file engine side of the benchmarks: an engine over real files with
// the transaction and bank-account files, the making of their fixtures,
// and the register's way of filling a page of 15 rows by rank.

#include <cstdint>
#include <string>
#include <vector>

#include "bench/bench_data.h"
#include "data/checkbook_files.h"
#include "fileengine/file_engine.h"
#include "platform/clock.h"
#include "platform/posix_file_system.h"
#include "errorstate/errors.h"
#include "errorstate/open_files.h"

namespace bramble::bench {

// An engine over the real file system with ZEPHTRAN.DAT and ZEPHSYS.DAT
// in `dir` (not opened yet). A fatal engine error ends the process.
class EngineSession {
 public:
  explicit EngineSession(const std::string& dir);

  void Open();    // opens both files; a failure ends the benchmark
  void Create();  // creates both files empty
  // Adds the record images in stream mode and flushes once.
  void AddAll(const std::vector<uint8_t>& records);
  void AddBankAccounts();
  Key& date_key() { return tran.key(key_no::kTraDate); }
  Key& account_key() { return sys.key(key_no::kSysAccount); }
  void Check(const char* what);  // ends the benchmark when ERRORCODE is set

  PosixFileSystem fs;
  SystemClock clock;
  Errors errors;
  OpenFiles open_files;
  FileEngine engine;
  DataFile tran;
  DataFile sys;
};

// LIST_TRANS's view of one bank account: the ranks in TRA:DATE_KEY of its
// first and last transaction and the rows in use.
struct RegisterRange {
  int32_t first = 0;
  int32_t lastpos = 0;
  int32_t shown = 0;
};

// The register of one bank account, driven through the same record
// operations as LIST_TRANS: range by SET and POINTER, pages by SET by
// rank, SKIP and NEXT. Rows are read into the buffer, not painted.
class Register {
 public:
  static constexpr int32_t kPage = 15;

  Register(EngineSession& s, std::string account);
  // Loads the register: range, then its last page. Returns the rows shown.
  int Open();
  // PgUp: the page before the one shown (or the first page).
  int PageUp();
  const RegisterRange& range() const { return range_; }
  // Record numbers of the rows of the page last filled.
  const std::vector<uint32_t>& rows() const { return rows_; }

 private:
  void ComputeRange();
  int Fill();
  bool AccountIs(const std::string& account);

  EngineSession& s_;
  std::string account_;
  RegisterRange range_;
  std::vector<uint32_t> rows_;
};

}  // namespace bramble::bench

#endif  // BRAMBLE_BENCH_ENGINE_PEER_H_
