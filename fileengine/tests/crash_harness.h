#ifndef BRAMBLE_FILEENGINE_TESTS_CRASH_HARNESS_H_
#define BRAMBLE_FILEENGINE_TESTS_CRASH_HARNESS_H_

// What the crash tests of the transaction log share with their child
// program: a run of the checkbook over a file system (its engine and the
// program's data files), the two logged updates (the program's own save
// of a transaction, and a deletion of old ones), the test data, and disk
// images (every file's bytes) to compare states.
//
// Nothing here uses GoogleTest, so the child program links it too.

#include <cstdint>
#include <map>
#include <string>
#include <vector>

#include "app/checkbook.h"
#include "data/checkbook_files.h"
#include "fileengine/file_engine.h"
#include "platform/clock.h"
#include "platform/fake_file_system.h"
#include "errorstate/errors.h"
#include "errorstate/open_files.h"

namespace bramble {

// Every file of a file system: base name -> bytes.
using DiskImage = std::map<std::string, std::vector<uint8_t>>;

// The files of the fake file system's current directory.
DiskImage Snapshot(FakeFileSystem& fs);
// Puts the image's files into the fake's current directory (moved in, so
// pass a temporary when the image is not needed afterwards).
void Load(FakeFileSystem& fs, DiskImage image);
// Names of the files that differ between two images (missing ones too),
// for failure messages; empty when the images are equal.
std::string Differences(const DiskImage& want, const DiskImage& got);

// The journal name the checkbook uses.
inline constexpr char kLogName[] = "ZEPHTEMP";

// One transaction as the entry form saves it.
struct Entry {
  std::string account;   // bank account (SYS:ACCOUNT_NO)
  int32_t date = 0;      // day number
  std::string dep_with;  // "W" or "D"
  std::string check_no;  // a number, "DEP", "AUTO", or blank for the next number
  int32_t payee_no = 0;
  double amount = 0;
  int32_t accnt_no = 0;
  std::string comment;
};

// One run of the program on its files: a clock that stands still (so that
// change stamps repeat from run to run and two runs of the same updates
// write the same bytes), the error state, the engine, and the program's
// own files and record buffers (Checkbook). Files are named in dir (""
// for the current directory). halt is installed as the halt handler when
// not null (else a halt ends the process).
class CheckbookRun {
 public:
  CheckbookRun(FileSystem& fs, HaltHandler* halt, const std::string& dir = "");
  CheckbookRun(const CheckbookRun&) = delete;
  CheckbookRun& operator=(const CheckbookRun&) = delete;

  // What the next start does before its first update: opens the files,
  // caches the transaction file and two of its keys, and rolls back a
  // left-over transaction. Returns 0, or the first OPEN error.
  int Start();
  // A new transaction saved by the program's own save (SaveTransaction),
  // as the entry form saves it: a blank check number takes the next one,
  // as the form offers it. Returns 0, or the ERRORCODE of a save that was
  // refused.
  int Save(const Entry& e);
  // The transaction `record` changed to the type and amount ("D" makes its
  // check number "DEP"), or deleted, by the program's own save.
  int Change(int32_t record, const std::string& dep_with, double amount);
  int Delete(int32_t record);
  // The deletion of an account's transactions dated on or before cut_off,
  // the program's own run (app/purge_run.h): the deletions and the prior
  // balance in one logged update, the packs, the inactive payees and
  // spending accounts. *deleted receives the number of transactions
  // deleted. Returns 0, or -1 when the run was refused.
  int DeleteOld(const std::string& account, int32_t cut_off, int* deleted);
  // Closes every file as at the program's end.
  void Close() { engine.CloseAll(); }

  FakeClock clock;
  Errors errors;
  OpenFiles open_files;
  FileEngine engine;
  Checkbook book;  // the program's files and buffers
  DataFile &sys, &tran, &pay, &acn;
};

// What a start finds of one bank account: its balance and next check
// number, and what its transactions add up to.
struct AccountState {
  int64_t balance_cents = 0;
  int32_t next_check_no = 0;
  int64_t signed_sum_cents = 0;  // deposits less withdrawals
  int32_t highest_check = -1;    // the highest all-digit check number of its withdrawals, -1 none
  int32_t transactions = 0;
};
// Reads the account's record and its transactions (by TRA:DATE_KEY).
AccountState ReadAccount(CheckbookRun& run, const std::string& account);

// The test data. Bank accounts "1001", "2002" and "3003"; a few payees
// and spending accounts; `transactions` transactions spread over the three
// accounts and added in key order of TRA:DATE_KEY, so that its leaves are
// full and an added transaction between two accounts splits one. The
// first `old` transactions of account "1001" are dated on or before
// kCutOff, every other transaction after it. Each account's balance is
// the signed sum of its transactions and its next check number one above
// its highest check, as the saves keep them.
DiskImage MakeCheckbook(int transactions, int old);
inline constexpr int32_t kCutOff = 70000;

// The n-th transaction (from 1) of a run of saves: a check or a deposit of
// account "1001" or "2002", dated after every transaction of the data.
Entry NthSave(int n);

}  // namespace bramble

#endif  // BRAMBLE_FILEENGINE_TESTS_CRASH_HARNESS_H_
