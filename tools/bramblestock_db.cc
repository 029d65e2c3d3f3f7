// bramblestock-db: maintenance of a checkbook data directory.
//
//   bramblestock-db create DIR                      create the missing data files
//   bramblestock-db settings DIR --title TEXT [--mono]
//                                                   write the settings file (DIR made when missing)
//   bramblestock-db check DIR                       integrity check, changes nothing
//   bramblestock-db dump FILE [--key NAME]          records, field by field
//   bramblestock-db rebuild DIR [FILE]              rebuild key files
//   bramblestock-db pack DIR FILE                   remove deleted slots
//   bramblestock-db rollback DIR                    undo an interrupted update
//   bramblestock-db demo DIR                        a demo checkbook in an empty DIR
//   bramblestock-db -h | --help | --version
//
// Exit codes: 0 success; 1 a check found violations, an operation was
// refused or failed, or there was nothing to do (rebuild on a directory
// without data files with key files); 2 bad arguments; 255 a fault of the files or the
// tool that halted it (the report is appended to BRAMBLE.DMP).

#include <cctype>
#include <cstdio>
#include <filesystem>
#include <iostream>
#include <string>
#include <system_error>
#include <vector>

#include "app/checkbook.h"
#include "fileengine/file_engine.h"
#include "platform/clock.h"
#include "platform/posix_file_system.h"
#include "errorstate/errors.h"
#include "errorstate/halt_report.h"
#include "errorstate/halt_sequence.h"
#include "tools/db_check.h"
#include "tools/db_dump.h"
#include "tools/demo_data.h"
#include "tools/maintenance_commands.h"
#include "tools/settings_file.h"
#include "tools/tool_halt.h"

namespace bramble {
namespace {

constexpr const char* kUsage =
    "usage: bramblestock-db create DIR\n"
    "       bramblestock-db settings DIR --title TEXT [--mono]\n"
    "       bramblestock-db check DIR\n"
    "       bramblestock-db dump FILE [--key NAME]\n"
    "       bramblestock-db rebuild DIR [FILE]\n"
    "       bramblestock-db pack DIR FILE\n"
    "       bramblestock-db rollback DIR\n"
    "       bramblestock-db demo DIR\n"
    "       bramblestock-db -h | --help | --version\n";

constexpr const char* kHelp =
    "Maintains a checkbook data directory.\n"
    "\n"
    "  create DIR        creates the data files that are missing (existing ones\n"
    "                    are left as they are)\n"
    "  settings DIR --title TEXT [--mono]\n"
    "                    writes the settings file ZEPHDEF.DAT (the title: at most\n"
    "                    45 characters of code page 437; --mono: monochrome);\n"
    "                    DIR is made when it does not exist\n"
    "  check DIR         checks every data and key file; changes nothing\n"
    "  dump FILE [--key NAME]\n"
    "                    lists the records field by field, in file or key order\n"
    "  rebuild DIR [FILE]\n"
    "                    rebuilds the key files of every data file (or one)\n"
    "  pack DIR FILE     removes the deleted slots of a data file\n"
    "  rollback DIR      undoes an update that was interrupted\n"
    "  demo DIR          fills an empty directory with a small demo checkbook\n"
    "\n"
    "create, settings, rebuild, pack and rollback refuse to run while the program\n"
    "has the directory's files open. A command that fails leaves no half-made file.\n"
    "\n"
    "Exit status: 0 success; 1 a check found faults, a command was refused or\n"
    "failed, or rebuild found nothing to rebuild; 2 bad arguments; 255 a fault\n"
    "that halted the tool (the report is appended to BRAMBLE.DMP).\n";

int Usage(const char* problem) {
  std::fprintf(stderr, "bramblestock-db: %s\n%s", problem, kUsage);
  return 2;
}

int NotADirectory(const std::string& dir) {
  std::fprintf(stderr, "bramblestock-db: %s is not a directory\n", dir.c_str());
  return 1;
}

// The engine objects of one command. A fatal error the user can put right
// (a full disk, a file the user may not write) ends the tool with a
// message and exit code 1; any other halts with the report.
struct Tool {
  PosixFileSystem fs;
  SystemClock clock;
  Errors errors;
  OpenFiles open_files;
  FileEngine engine{fs, clock, errors, open_files};
  HaltSequence report{fs, clock, open_files};
  ToolHalt halt{engine, report, std::cerr};
  Tool() {
    report.set_release([this] { engine.CloseAfterHalt(); });
    errors.set_halt_handler(&halt);
  }
};

int Create(const std::string& dir) {
  Tool t;
  if (!t.fs.IsDirectory(dir)) return NotADirectory(dir);
  return t.halt.MakingFiles(dir, [&] { return CreateCommand(t.engine, dir, std::cout); });
}

int Settings(const std::vector<std::string>& args) {
  std::string dir, title;
  bool mono = false, have_title = false;
  for (size_t i = 0; i < args.size(); ++i) {
    if (args[i] == "--title" && i + 1 < args.size()) {
      title = args[++i];
      have_title = true;
    } else if (args[i] == "--mono") {
      mono = true;
    } else if (dir.empty() && args[i].rfind("--", 0) != 0) {
      dir = args[i];
    } else {
      return Usage(("unexpected argument " + args[i]).c_str());
    }
  }
  if (dir.empty() || !have_title) return Usage("settings needs DIR and --title TEXT");
  std::string stored, problem;
  if (!TitleToCp437(title, &stored, &problem)) {
    std::fprintf(stderr, "bramblestock-db: %s\n", problem.c_str());
    return 2;
  }
  Tool t;
  if (!t.fs.IsDirectory(dir)) {
    std::error_code ec;
    if (std::filesystem::exists(dir, ec)) return NotADirectory(dir);
    if (!std::filesystem::create_directories(dir, ec)) {
      std::string reason = ec.message();
      if (!reason.empty()) reason[0] = static_cast<char>(std::tolower(static_cast<unsigned char>(reason[0])));
      std::fprintf(stderr, "bramblestock-db: cannot make the directory %s: %s\n", dir.c_str(), reason.c_str());
      return 1;
    }
    std::printf("made the directory %s\n", dir.c_str());
  }
  return t.halt.MakingFiles(dir, [&] { return SettingsCommand(t.engine, dir, stored, mono, std::cout); });
}

int Run(int argc, char** argv) {
  std::vector<std::string> args(argv + 1, argv + argc);
  if (args.empty()) return Usage("no command");
  std::string command = args[0];
  args.erase(args.begin());
  if (command == "-h" || command == "--help" || command == "help") {
    std::printf("%s\n%s", kUsage, kHelp);
    return 0;
  }
  if (command == "--version") {
    std::printf("bramblestock-db %s\n", kRunTimeVersion);
    return 0;
  }
  if (command == "create") {
    if (args.size() != 1) return Usage("create needs DIR");
    return Create(args[0]);
  }
  if (command == "settings") return Settings(args);
  if (command == "demo") {
    if (args.size() != 1) return Usage("demo needs DIR");
    Tool t;
    if (!t.fs.IsDirectory(args[0])) return NotADirectory(args[0]);
    return t.halt.MakingFiles(args[0], [&] { return MakeDemoData(t.engine, args[0], std::cout); });
  }
  if (command == "rebuild" || command == "pack" || command == "rollback") {
    if (args.empty() || args.size() > 2 || (command == "pack" && args.size() != 2) ||
        (command == "rollback" && args.size() != 1))
      return Usage((command + ": wrong arguments").c_str());
    Tool t;
    if (!t.fs.IsDirectory(args[0])) return NotADirectory(args[0]);
    std::string file = args.size() > 1 ? args[1] : "";
    // Files a failing rebuild or pack had begun (a new key file, a sort
    // file) go; the files it works on stay as they were or are complete.
    int rc = t.halt.MakingFiles(args[0], [&] {
      return command == "rebuild" ? RebuildCommand(t.engine, args[0], file, std::cout)
             : command == "pack"  ? PackCommand(t.engine, args[0], file, std::cout)
                                  : RollbackCommand(t.engine, args[0], std::cout);
    });
    t.engine.CloseAll();
    return rc;
  }
  PosixFileSystem fs;
  if (command == "check") return RunCheckCommand(fs, args, std::cout);
  if (command == "dump") return RunDumpCommand(fs, args, std::cout);
  return Usage(("unknown command " + command).c_str());
}

}  // namespace
}  // namespace bramble

int main(int argc, char** argv) { return bramble::Run(argc, argv); }
