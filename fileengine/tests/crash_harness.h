#ifndef BRAMBLE_FILEENGINE_TESTS_CRASH_HARNESS_H_
#define BRAMBLE_FILEENGINE_TESTS_CRASH_HARNESS_H_

// What the crash tests of the transaction log share with their child
// programs: a run of the checkbook over a file system (its engine and the
// four data files that the logged updates touch), the two logged updates
// themselves (the save of a transaction and the deletion of old ones),
// the test data, and disk images (every file's bytes) to compare states.
//
// Nothing here uses GoogleTest, so the child program links it too.

#include <cstdint>
#include <map>
#include <string>
#include <vector>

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

// One run of the program: a clock that stands still (so that change stamps
// repeat from run to run and two runs of the same updates write the same
// bytes), the error state, the engine and the files. Files are named in
// dir ("" for the current directory). halt is installed as the halt
// handler when not null (else a halt ends the process).
class Checkbook {
 public:
  Checkbook(FileSystem& fs, HaltHandler* halt, std::string dir = "");
  Checkbook(const Checkbook&) = delete;
  Checkbook& operator=(const Checkbook&) = delete;

  // What the next start does before its first update: opens the files,
  // caches the transaction file and two of its keys, and rolls back a
  // left-over transaction. Returns 0, or the first OPEN error.
  int Start();
  // The save of a new transaction: LOGOUT(name); the bank account's
  // balance and next check number adjusted; ADD of the transaction; PUT of
  // the bank account; LOGOUT(). Returns 0 or the first ERRORCODE.
  int Save(const Entry& e);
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
  DataFile sys, tran, pay, acn;

 private:
  Checkbook(FileSystem& fs, HaltHandler* halt, const std::string& dir, const char* slash);

  std::string log_;
};

// The test data. Bank accounts "1001", "2002" and "3003"; a few payees
// and spending accounts; `transactions` transactions spread over the three
// accounts and added in key order of TRA:DATE_KEY, so that its leaves are
// full and an added transaction between two accounts splits one. The
// first `old` transactions of account "1001" are dated on or before
// kCutOff, every other transaction after it.
DiskImage MakeCheckbook(int transactions, int old);
inline constexpr int32_t kCutOff = 70000;

// The n-th transaction (from 1) of a run of saves: a check or a deposit of
// account "1001" or "2002", dated after every transaction of the data.
Entry NthSave(int n);

}  // namespace bramble

#endif  // BRAMBLE_FILEENGINE_TESTS_CRASH_HARNESS_H_
