#ifndef BRAMBLE_APP_TESTS_SOAK_DRIVER_H_
#define BRAMBLE_APP_TESTS_SOAK_DRIVER_H_

// The soak: the whole program, started as a user starts it (TALMORE, the
// real windows and ways out of ProgramEnds), on the demo checkbook, driven
// by a seeded stream of keys (soak_keys.h) and started again whenever it
// ends, until the keys are used up. The printer keeps its jobs in memory;
// the files are real ones in a temporary directory or the in-memory fake.
//
// While the program waits for a key outside the run time's windows, and
// whenever the keys before have changed a data file, the soak reads the
// files (soak_book.h) and holds them to these rules:
//   1. no update's journal is left, and nothing stored is cut, wrapped,
//      impossible or refers to a record that is not there;
//   2. every bank account's balance is its opening balance plus the signed
//      sum of its transactions; the opening balance changes only where no
//      transaction was written and the bank-account list shows (its form
//      saved a new balance), and the soak then takes the new one;
//   3. every few hundred keys, at every start and after every end, every
//      file passes the integrity check of `bramblestock-db check`;
//   4. an end with exit code 0 keeps every record the program last had,
//      and the next start finds exactly those; without faults every run
//      ends with 0;
//   5. nothing hangs: the keys keep changing the screen or the files
//      (a few thousand keys that change nothing are a hang), every start
//      reaches the program's own screens, and a key is asked for at least
//      every few minutes (else the process aborts with the seed).
// With faults, writes fail now and then (a full disk: the device-error
// window, answered Retry or Abort at random; an I/O error: a halt), the
// disk fills up for a while, and the printer fails; the rules then hold
// from the next start on.
//
// The first rule broken ends the soak; its message names the seed, the
// key, the keys before it and the screen, and the same seed and number of
// keys replays the run exactly.

#include <cstdint>
#include <map>
#include <string>

namespace bramble {

struct SoakOptions {
  uint64_t seed = 1;
  int64_t keys = 20000;
  bool real_disk = true;         // a temporary directory; else the in-memory file system
  bool faults = false;
  int64_t check_every = 400;     // keys between integrity checks
  int64_t stuck_keys = 4000;     // keys that change nothing: a hang
  std::string help_file;         // TALMORE.HLP to copy beside the data files ("" none)
  int64_t trace_from = -1;       // from this key on, print each key and the screen it led to
};

struct SoakResult {
  int64_t keys = 0;                // keys handed out
  int runs = 0;                    // starts of the program
  std::map<int, int> exit_codes;   // exit code -> runs that ended with it
  int readings = 0;                // times the files were read
  int checks = 0;                  // integrity checks
  int saves = 0;                   // readings after a transaction was written
  int opening_changes = 0;         // opening balances the bank-account form changed
  int device_errors = 0;           // device-error windows answered
  int faults = 0;                  // faults armed
  std::map<std::string, int> halts;  // "code context" -> halts
  std::string failure;             // empty when every rule held
  std::string Summary() const;
};

SoakResult RunSoak(const SoakOptions& options);

}  // namespace bramble

#endif  // BRAMBLE_APP_TESTS_SOAK_DRIVER_H_
