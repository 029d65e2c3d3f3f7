#ifndef BRAMBLE_TOOLS_DEMO_DATA_H_
#define BRAMBLE_TOOLS_DEMO_DATA_H_

// The demo data directory: a settings file with a title, and a small,
// believable checkbook made through the engine's own operations: two bank
// accounts, a dozen payees and spending accounts, a few standard
// transactions and four months of transactions up to today whose sums
// agree with the accounts' balances and next check numbers.

#include <ostream>
#include <string>

#include "fileengine/file_engine.h"

namespace bramble {

// Fills dir, which must hold no data files yet. Returns the exit code
// (0 done, 1 refused or failed, with the reason written to out).
int MakeDemoData(FileEngine& engine, const std::string& dir, std::ostream& out);

}  // namespace bramble

#endif  // BRAMBLE_TOOLS_DEMO_DATA_H_
