#ifndef BRAMBLE_TOOLS_DB_CHECK_H_
#define BRAMBLE_TOOLS_DB_CHECK_H_

// `bramblestock-db check DIR`: an integrity check of every data file in a
// directory (a *.DAT file in any letter case that carries the data-file
// signature) and of each of its key files. It reads the formats itself,
// independently of the file engine, opens every file read-only without
// denying other openers, and never writes into them.

#include <ostream>
#include <string>
#include <vector>

#include "platform/file_system.h"

namespace bramble {

// How the check may use memory and temporary files.
struct CheckOptions {
  // Bytes of key entries (and of other lists as long as a file) held in
  // memory at once; beyond them the check sorts in runs written to
  // temporary files. The check's memory is this plus a few MB, whatever
  // the size of the files.
  size_t sort_memory = size_t{16} << 20;
  // Where temporary files go when the checked directory takes none.
  std::string temp_dir = "/tmp";
};

// The defaults, with temp_dir from TMPDIR when it is set.
CheckOptions DefaultCheckOptions();

// Checks the files of dir and writes one line per data file and key file:
// "NAME ok", or one line "NAME: violation" per violation found (at most 50
// per file, then a line telling how many more). The checkbook's six files
// are also held against their declarations, and one of their names taken
// by a directory is a violation. Files that an interrupted update, pack or
// rebuild left behind (the transaction log, before-images, a pack's copy,
// new key files and sort files of a rebuild) get a line each, as
// violations. The files are streamed, never held whole; temporary files,
// made only when what must be sorted outgrows the memory, go beside the
// files when dir takes new files, else in options.temp_dir, and are gone
// when the call returns. Returns the exit code: 0 when every file is
// sound, 1 on any violation (a missing key file is one), 2 when dir cannot
// be listed or a file could not be checked for want of a temporary file
// (a message says why).
int CheckDirectory(FileSystem& fs, const std::string& dir, const CheckOptions& options, std::ostream& out);
// The same with DefaultCheckOptions().
int CheckDirectory(FileSystem& fs, const std::string& dir, std::ostream& out);

// The command `check DIR`: args holds what follows the command word.
// Returns the exit code of CheckDirectory, or 2 with a usage message.
int RunCheckCommand(FileSystem& fs, const std::vector<std::string>& args, std::ostream& out);

}  // namespace bramble

#endif  // BRAMBLE_TOOLS_DB_CHECK_H_
