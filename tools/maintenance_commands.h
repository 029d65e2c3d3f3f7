#ifndef BRAMBLE_TOOLS_MAINTENANCE_COMMANDS_H_
#define BRAMBLE_TOOLS_MAINTENANCE_COMMANDS_H_

// The commands of bramblestock-db that change a data directory: create
// (the data files that are missing), rebuild (key files from their data
// files), pack (remove deleted slots) and rollback (undo a left-over
// transaction). Each refuses to run while another program holds the
// files it would change; rebuild, pack and rollback also refuse, with the
// system's reason, files they may not write (a read-only file system, a
// file the user may not change); rebuild and pack refuse while a
// transaction log is left over (it must be rolled back first).

#include <ostream>
#include <string>

#include "fileengine/file_engine.h"

namespace bramble {

// Creates, empty, those of the five data files the program would create
// at its start that are missing, with their key files; an existing file is
// left exactly as it is (a missing key file of one is reported: the
// program's start rebuilds it). Says which files it created and which it
// left alone, and when the settings file is missing, how to make it.
// Returns the exit code: 0 done, 1 refused (another program holds the
// files) or failed.
int CreateCommand(FileEngine& engine, const std::string& dir, std::ostream& out);

// file: "" for every data file of the directory, else one file's name with
// or without ".DAT" (ZEPHTRAN, zephtran.dat). Return the exit code: 0 done,
// 1 refused or failed (the reason is written to out); for rebuild also 1
// when the directory holds no data file (nothing to rebuild).
int RebuildCommand(FileEngine& engine, const std::string& dir, const std::string& file, std::ostream& out);
int PackCommand(FileEngine& engine, const std::string& dir, const std::string& file, std::ostream& out);
int RollbackCommand(FileEngine& engine, const std::string& dir, std::ostream& out);

// The name of the transaction log the program keeps in its directory.
inline constexpr const char* kTransactionLogName = "ZEPHTEMP";

}  // namespace bramble

#endif  // BRAMBLE_TOOLS_MAINTENANCE_COMMANDS_H_
