#ifndef BRAMBLE_TOOLS_MAINTENANCE_COMMANDS_H_
#define BRAMBLE_TOOLS_MAINTENANCE_COMMANDS_H_

// The commands of bramblestock-db that change a data directory: rebuild
// (key files from their data files), pack (remove deleted slots) and
// rollback (undo a left-over transaction). Each refuses to run while
// another program holds the directory's files, and rebuild and pack refuse
// while a transaction log is left over (it must be rolled back first).

#include <ostream>
#include <string>

#include "fileengine/file_engine.h"

namespace bramble {

// file: "" for every data file of the directory, else one file's name with
// or without ".DAT" (ZEPHTRAN, zephtran.dat). Return the exit code: 0 done,
// 1 refused or failed (the reason is written to out).
int RebuildCommand(FileEngine& engine, const std::string& dir, const std::string& file, std::ostream& out);
int PackCommand(FileEngine& engine, const std::string& dir, const std::string& file, std::ostream& out);
int RollbackCommand(FileEngine& engine, const std::string& dir, std::ostream& out);

// The name of the transaction log the program keeps in its directory.
inline constexpr const char* kTransactionLogName = "ZEPHTEMP";

}  // namespace bramble

#endif  // BRAMBLE_TOOLS_MAINTENANCE_COMMANDS_H_
