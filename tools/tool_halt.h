#ifndef BRAMBLE_TOOLS_TOOL_HALT_H_
#define BRAMBLE_TOOLS_TOOL_HALT_H_

// How a command of bramblestock-db ends when it cannot finish.
//
// A fatal error of the engine that the user can put right (a full disk, a
// read-only file system, a file the user may not write, a file another
// program holds) is told in one line with the file and the system's
// reason; the checkbook files that the command had begun to make are
// removed, so that nothing half-made is left behind, and the tool ends
// with exit code 1; one inside a logged update (an import) leaves its
// journal, and the message says how it is undone. Any other fatal error
// (a damaged file, a fault of the tool) goes the program's way: the halt
// report on the error stream, the dump file, exit code 255.

#include <functional>
#include <ostream>
#include <set>
#include <string>

#include "errorstate/errors.h"
#include "errorstate/halt_sequence.h"
#include "fileengine/file_engine.h"

namespace bramble {

// What went wrong, for a message: for an error of the file system (codes
// 1 to 18) the system's reason, "the disk is full (...)" for a full disk,
// else the error's text with the reason after it; for any other code the
// error's text alone.
std::string FailureText(int code, const std::string& error_text, const IoError& e);

// True when another program (the check register itself, most likely) has
// one of the data files of dir open.
bool FilesInUse(FileEngine& engine, const std::string& dir);

// The files of a directory that the tool's commands make (the
// checkbook's data and key files and the work files of a rebuild or pack,
// names beginning with ZEPH in any letter case; never the transaction log
// or its before-images) at one moment, to remove the ones that appear
// after it.
class NewFiles {
 public:
  NewFiles(FileSystem& fs, std::string dir);
  // Deletes every such file of the directory that was not there when this
  // object was made, unless another program has one of the directory's
  // data files open (the new files may be its own). Returns how many it
  // deleted.
  int RemoveNew();

 private:
  std::set<std::string> Listing();
  std::string Path(const std::string& name) const { return dir_.empty() ? name : dir_ + "/" + name; }

  FileSystem& fs_;
  std::string dir_;
  std::set<std::string> before_;
};

class ToolHalt final : public HaltHandler {
 public:
  // The engine's files are let go of before anything is removed; other
  // fatal errors go to `fallback`; messages go to `err`; `exit` ends the
  // process (tests replace it with one that throws).
  ToolHalt(FileEngine& engine, HaltHandler& fallback, std::ostream& err,
           std::function<void(int)> exit = nullptr);

  // Runs a command that makes files in dir (create, settings, demo): when
  // it fails, by a non-zero result or by a fatal error reported here, the
  // checkbook files it made there are removed again (the engine's files
  // are let go of first). Returns its result.
  int MakingFiles(const std::string& dir, const std::function<int()>& command);

  [[noreturn]] void Halt(int code, const std::string& context, const IoError& dos,
                         const std::string& stored_text) override;

 private:
  FileEngine& engine_;
  HaltHandler& fallback_;
  std::ostream& err_;
  std::function<void(int)> exit_;
  NewFiles* new_files_ = nullptr;
};

}  // namespace bramble

#endif  // BRAMBLE_TOOLS_TOOL_HALT_H_
