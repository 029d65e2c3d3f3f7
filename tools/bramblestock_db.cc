// bramblestock-db: maintenance of a checkbook data directory.
//
//   bramblestock-db create DIR                      create the five data files
//   bramblestock-db settings DIR --title TEXT [--mono]
//                                                   write the settings file
//   bramblestock-db check DIR                       integrity check, changes nothing
//   bramblestock-db dump FILE [--key NAME]          records, field by field
//   bramblestock-db rebuild DIR [FILE]              rebuild key files
//   bramblestock-db pack DIR FILE                   remove deleted slots
//   bramblestock-db rollback DIR                    undo an interrupted update
//   bramblestock-db demo DIR                        a demo checkbook in an empty DIR
//
// Exit codes: 0 success, 1 a check found violations or an operation failed,
// 2 bad arguments.

#include <cstdio>
#include <iostream>
#include <string>
#include <vector>

#include "app/checkbook.h"
#include "fileengine/file_engine.h"
#include "platform/clock.h"
#include "platform/posix_file_system.h"
#include "errorstate/errors.h"
#include "errorstate/halt_sequence.h"
#include "tools/db_check.h"
#include "tools/db_dump.h"
#include "tools/demo_data.h"
#include "tools/maintenance_commands.h"
#include "tools/settings_file.h"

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
    "       bramblestock-db demo DIR\n";

int Usage(const char* problem) {
  std::fprintf(stderr, "bramblestock-db: %s\n%s", problem, kUsage);
  return 2;
}

// The engine objects of one command, with halts reported as text.
struct Tool {
  PosixFileSystem fs;
  SystemClock clock;
  Errors errors;
  OpenFiles open_files;
  FileEngine engine{fs, clock, errors, open_files};
  HaltSequence halt{fs, clock, open_files};
  Tool() {
    halt.set_release([this] { engine.CloseAfterHalt(); });
    errors.set_halt_handler(&halt);
  }
};

int Create(const std::string& dir) {
  Tool t;
  if (!t.fs.IsDirectory(dir)) return std::fprintf(stderr, "bramblestock-db: %s is not a directory\n", dir.c_str()), 1;
  Checkbook cb(t.engine, dir);
  int failures = 0;
  for (DataFile* f : cb.files()) {
    if (!(f->decl().attributes & file_attr::kCreate)) continue;
    if (t.engine.CREATE(*f) != 0) {
      std::fprintf(stderr, "%s: %s\n", std::string(f->decl().short_name).c_str(), t.engine.ERROR().c_str());
      ++failures;
    } else {
      std::printf("created %s\n", f->path.c_str());
    }
  }
  t.engine.CloseAll();
  return failures ? 1 : 0;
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
  if (title.size() > 45) return Usage("the title has at most 45 characters");
  Tool t;
  if (!t.fs.IsDirectory(dir)) return std::fprintf(stderr, "bramblestock-db: %s is not a directory\n", dir.c_str()), 1;
  if (int rc = WriteSettings(t.engine, dir, title, mono); rc != 0) {
    std::fprintf(stderr, "ZEPHDEF: %s\n", std::string(ErrorText(rc)).c_str());
    return 1;
  }
  std::printf("wrote %s/ZEPHDEF.DAT\n", dir.c_str());
  return 0;
}

int Run(int argc, char** argv) {
  std::vector<std::string> args(argv + 1, argv + argc);
  if (args.empty()) return Usage("no command");
  std::string command = args[0];
  args.erase(args.begin());
  if (command == "create") {
    if (args.size() != 1) return Usage("create needs DIR");
    return Create(args[0]);
  }
  if (command == "settings") return Settings(args);
  if (command == "demo") {
    if (args.size() != 1) return Usage("demo needs DIR");
    Tool t;
    if (!t.fs.IsDirectory(args[0])) return std::fprintf(stderr, "bramblestock-db: %s is not a directory\n", args[0].c_str()), 1;
    return MakeDemoData(t.engine, args[0], std::cout);
  }
  if (command == "rebuild" || command == "pack" || command == "rollback") {
    if (args.empty() || args.size() > 2 || (command == "pack" && args.size() != 2) ||
        (command == "rollback" && args.size() != 1))
      return Usage((command + ": wrong arguments").c_str());
    Tool t;
    if (!t.fs.IsDirectory(args[0])) return std::fprintf(stderr, "bramblestock-db: %s is not a directory\n", args[0].c_str()), 1;
    std::string file = args.size() > 1 ? args[1] : "";
    int rc = command == "rebuild" ? RebuildCommand(t.engine, args[0], file, std::cout)
             : command == "pack"  ? PackCommand(t.engine, args[0], file, std::cout)
                                  : RollbackCommand(t.engine, args[0], std::cout);
    t.engine.CloseAll();
    return rc;
  }
  PosixFileSystem fs;
  if (command == "check") return RunCheckCommand(fs, args, std::cout);
  if (command == "dump") return RunDumpCommand(fs, args, std::cout);
  if (command == "--help" || command == "help") {
    std::printf("%s", kUsage);
    return 0;
  }
  return Usage(("unknown command " + command).c_str());
}

}  // namespace
}  // namespace bramble

int main(int argc, char** argv) { return bramble::Run(argc, argv); }
