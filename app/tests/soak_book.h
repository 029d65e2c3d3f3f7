#ifndef BRAMBLE_APP_TESTS_SOAK_BOOK_H_
#define BRAMBLE_APP_TESTS_SOAK_BOOK_H_

// What a disk image of a checkbook holds, read the way a second program
// would read it: through its own file engine on a copy of the files (the
// running program is not disturbed), with `bramblestock-db check`'s
// integrity check when asked. The soaks compare these readings from key
// to key and from run to run.

#include <cstdint>
#include <map>
#include <string>
#include <vector>

#include "app/tests/soak_files.h"

namespace bramble {

struct AccountTotals {
  int64_t balance_cents = 0;  // SYS:BALANCE
  int64_t sum_cents = 0;      // its transactions: deposits less everything else
  int32_t transactions = 0;
};

struct BookReading {
  // By bank account number in upper case (keys ignore letter case).
  std::map<std::string, AccountTotals> accounts;
  // Every data file's live records (bytes), sorted: equal readings hold
  // the same records whatever their slots.
  std::map<std::string, std::vector<std::string>> records;
  // Stored values that are cut, wrapped or impossible, references to
  // records that are not there, a file that could not be read.
  std::vector<std::string> faults;
  bool update_left = false;  // the journal of an update (ZEPHTEMP, .LOG, .T00 files)
  std::string check;         // what the check said when it found faults (empty: sound, or not asked)
};

// Reads the image; check: run the integrity check of every file too.
BookReading ReadBook(const DiskImage& image, bool check);

// What changed between two readings' records, for a failure message
// ("ZEPHTRAN.DAT: 1 lost, 0 new"), empty when they hold the same.
std::string RecordChanges(const BookReading& before, const BookReading& after);

}  // namespace bramble

#endif  // BRAMBLE_APP_TESTS_SOAK_BOOK_H_
