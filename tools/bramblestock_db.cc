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
//   bramblestock-db export DIR [--account NO] [--from DATE] [--to DATE]
//                   [--format csv|journal] [-o FILE]
//                                                   transactions as CSV or a journal
//   bramblestock-db import DIR --account NO FILE [--dry-run] [--columns SPEC]
//                   [--date-format FORMAT] [--rules FILE]
//                                                   a bank statement (OFX/QFX or CSV)
//   bramblestock-db -h | --help | --version
//
// Exit codes: 0 success; 1 a check found violations, an operation was
// refused or failed, or there was nothing to do (rebuild on a directory
// without data files with key files, an import that added nothing); 2 bad arguments; 255 a fault of the files or the
// tool that halted it (the report is appended to BRAMBLE.DMP).

#include <cctype>
#include <cerrno>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <iostream>
#include <iterator>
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
#include "data/date_time.h"
#include "runtime/report_file_check.h"
#include "tools/demo_data.h"
#include "tools/import_rules.h"
#include "tools/maintenance_commands.h"
#include "tools/output_file.h"
#include "tools/settings_file.h"
#include "tools/statement_file.h"
#include "tools/statement_import.h"
#include "tools/tool_halt.h"
#include "tools/transaction_export.h"

namespace bramble {
namespace {

// Goes to standard error after the problem when arguments are bad, and to standard output ahead of
// kHelp when help is asked for. A new command or option has to be entered in both texts as well as
// in Run or the parser of its command.
constexpr const char* kUsage =
    "usage: bramblestock-db create DIR\n"
    "       bramblestock-db settings DIR --title TEXT [--mono]\n"
    "       bramblestock-db check DIR\n"
    "       bramblestock-db dump FILE [--key NAME]\n"
    "       bramblestock-db rebuild DIR [FILE]\n"
    "       bramblestock-db pack DIR FILE\n"
    "       bramblestock-db rollback DIR\n"
    "       bramblestock-db demo DIR\n"
    "       bramblestock-db export DIR [--account NO] [--from DATE] [--to DATE] [--format csv|journal] [-o FILE]\n"
    "       bramblestock-db import DIR --account NO FILE [--dry-run] [--columns SPEC] [--date-format FORMAT]\n"
    "                       [--rules FILE]\n"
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
    "  export DIR [--account NO] [--from DATE] [--to DATE] [--format csv|journal] [-o FILE]\n"
    "                    writes the transactions (of one bank account, between two\n"
    "                    dates given as YYYY-MM-DD) as CSV or as a plain-text\n"
    "                    accounting journal, to standard output or to FILE\n"
    "  import DIR --account NO FILE [--dry-run] [--columns SPEC] [--date-format FORMAT]\n"
    "         [--rules FILE]\n"
    "                    adds a bank statement (OFX/QFX, or CSV with a header row)\n"
    "                    to a bank account; lines already on file are skipped.\n"
    "                    --columns date=COL,amount=COL,description=COL (or\n"
    "                    debit=COL,credit=COL; also check=COL, memo=COL) names the\n"
    "                    CSV columns by header or number; --date-format is\n"
    "                    MM/DD/YYYY, YYYY-MM-DD or DD.MM.YYYY (else detected);\n"
    "                    --rules FILE gives spending accounts by lines of\n"
    "                    PATTERN => ACCOUNT; --dry-run writes nothing\n"
    "\n"
    "create, settings, rebuild, pack, rollback, export and import refuse to run\n"
    "while the program has the directory's files open. A command that fails leaves\n"
    "no half-made file; an import is saved whole or not at all.\n"
    "\n"
    "Exit status: 0 success; 1 a check found faults, a command was refused or\n"
    "failed, rebuild found nothing to rebuild, or an import added nothing; 2 bad\n"
    "arguments; 255 a fault that halted the tool (the report is appended to\n"
    "BRAMBLE.DMP).\n";

// Returns the exit code so that a caller can report and leave in one statement. The text is used
// only during the call, which is why callers may pass c_str() of a temporary string.
int Usage(const char* problem) {
  std::fprintf(stderr, "bramblestock-db: %s\n%s", problem, kUsage);
  return 2;
}

// Exit code 1, not 2: the command line was well formed, but the directory it names cannot be used.
int NotADirectory(const std::string& dir) {
  std::fprintf(stderr, "bramblestock-db: %s is not a directory\n", dir.c_str());
  return 1;
}

// The engine objects of one command. A fatal error the user can put right
// (a full disk, a file the user may not write) ends the tool with a
// message and exit code 1; any other halts with the report.
struct Tool {
  // The order of the members matters. They are built from top to bottom, and engine, report and
  // halt are each given members declared above them; destruction runs the other way, so halt,
  // report and engine go before what they were built from.
  PosixFileSystem fs;
  SystemClock clock;
  Errors errors;
  OpenFiles open_files;
  FileEngine engine{fs, clock, errors, open_files};
  HaltSequence report{fs, clock, open_files};
  ToolHalt halt{engine, report, std::cerr};
  Tool() {
    // The lambda holds the address of this Tool, and the next line hands out the address of its
    // halt member. A Tool must therefore stay where it was built; a copy or a moved object would
    // leave both pointing at the old one.
    report.set_release([this] { engine.CloseAfterHalt(); });
    errors.set_halt_handler(&halt);
  }
};

int Create(const std::string& dir) {
  Tool t;
  if (!t.fs.IsDirectory(dir)) return NotADirectory(dir);
  // The work runs inside MakingFiles, as it does for settings, demo, rebuild, pack and rollback,
  // and the result of the command becomes the exit code.
  return t.halt.MakingFiles(dir, [&] { return CreateCommand(t.engine, dir, std::cout); });
}

int Settings(const std::vector<std::string>& args) {
  std::string dir, title;
  bool mono = false, have_title = false;
  for (size_t i = 0; i < args.size(); ++i) {
    // A --title with nothing after it fails this test, and as it starts with "--" it cannot pass
    // for DIR either, so it ends as an unexpected argument. The word after --title is taken as it
    // stands, even if it looks like an option.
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
  // have_title tells a missing title from an empty one: --title "" gets past this point and is
  // left to TitleToCp437 to judge.
  if (dir.empty() || !have_title) return Usage("settings needs DIR and --title TEXT");
  std::string stored, problem;
  // The title is converted before the directory is looked at or made, so a title that is refused
  // leaves nothing new on the disk.
  if (!TitleToCp437(title, &stored, &problem)) {
    std::fprintf(stderr, "bramblestock-db: %s\n", problem.c_str());
    return 2;
  }
  Tool t;
  if (!t.fs.IsDirectory(dir)) {
    std::error_code ec;
    // Something that exists here but is no directory, such as a plain file, is refused before
    // anything is made. The error_code overload reports trouble through ec instead of throwing.
    if (std::filesystem::exists(dir, ec)) return NotADirectory(dir);
    if (!std::filesystem::create_directories(dir, ec)) {
      std::string reason = ec.message();
      // System messages often start with a capital, but this one follows a colon: "Permission
      // denied" becomes "permission denied". The cast is needed because tolower is undefined for
      // negative char values.
      if (!reason.empty()) reason[0] = static_cast<char>(std::tolower(static_cast<unsigned char>(reason[0])));
      std::fprintf(stderr, "bramblestock-db: cannot make the directory %s: %s\n", dir.c_str(), reason.c_str());
      return 1;
    }
    std::printf("made the directory %s\n", dir.c_str());
  }
  return t.halt.MakingFiles(dir, [&] { return SettingsCommand(t.engine, dir, stored, mono, std::cout); });
}

// A date given as YYYY-MM-DD.
bool IsoDay(const std::string& text, int32_t* day) {
  int y = 0, m = 0, d = 0;
  // Catches anything left after the day: sscanf returns 3 for "2024-01-05", but 4 when another
  // character follows the two digits. The size and the two dash positions are tested as well,
  // because %4d and %2d also accept fewer digits.
  char rest = 0;
  if (text.size() != 10 || std::sscanf(text.c_str(), "%4d-%2d-%2d%c", &y, &m, &d, &rest) != 3 || text[4] != '-' ||
      text[7] != '-')
    return false;
  *day = DayNumber(y, m, d);
  // By now *day has been written even if it lies out of range, so a caller may use it only when
  // the result is true.
  return *day >= kFirstDay && *day <= kLastDay;
}

// Everything on the command line is checked before the Tool is built, then the directory and the
// output path, and only then is the output opened. The transactions reach their destination
// through the sink, and Commit comes last, so an export that returns an error is never committed.
int Export(const std::vector<std::string>& args) {
  std::string dir, output;
  ExportOptions options;
  bool have_output = false;
  for (size_t i = 0; i < args.size(); ++i) {
    const std::string& a = args[i];
    // False for the last argument. An option that needs a value then matches none of the branches
    // below and is reported as an unexpected argument.
    const bool valued = i + 1 < args.size();
    if ((a == "--from" || a == "--to") && valued) {
      int32_t day = 0;
      if (!IsoDay(args[i + 1], &day)) return Usage((a + ": " + args[i + 1] + " is not a date YYYY-MM-DD").c_str());
      (a == "--from" ? options.from : options.to) = day;
      // Steps over the value only now, since the message and the assignment above still need i to
      // stand on the option.
      ++i;
    } else if (a == "--account" && valued) {
      options.account = args[++i];
    } else if (a == "--format" && valued) {
      const std::string& f = args[++i];
      if (f != "csv" && f != "journal") return Usage(("--format: " + f + " is neither csv nor journal").c_str());
      options.format = f == "csv" ? ExportFormat::kCsv : ExportFormat::kJournal;
    } else if (a == "-o" && valued) {
      output = args[++i];
      have_output = true;
    } else if (dir.empty() && a.rfind("-", 0) != 0) {
      dir = a;
    } else {
      return Usage(("export: unexpected argument " + a).c_str());
    }
  }
  if (dir.empty()) return Usage("export needs DIR");
  // A to of 0 means that no --to was given, so --from alone passes. Equal dates pass too and ask
  // for a single day.
  if (options.to != 0 && options.from > options.to) return Usage("export: --from is after --to");
  Tool t;
  if (!t.fs.IsDirectory(dir)) return NotADirectory(dir);
  if (have_output) {
    // The program's own files in the directory are never written over.
    if (output.empty() || output.back() == '/') return Usage("-o needs a file name");
    // Both the output and DIR go through CanonicalPath, so that the comparison below sees them in
    // the same form however they were typed. Only a program file name inside DIR itself is
    // refused; the same name in another directory is allowed.
    const std::string path = t.fs.CanonicalPath(output);
    const std::string base = path.substr(path.rfind('/') + 1);
    if (path.substr(0, path.rfind('/')) == t.fs.CanonicalPath(dir) && IsProgramFileName(base))
      return Usage(("-o: " + base + " is a file of the program").c_str());
  }
  OutputFile file;
  if (have_output) {
    if (std::string error; !file.Open(output, &error)) {
      std::fprintf(stderr, "bramblestock-db: %s %s\n", output.c_str(), error.c_str());
      return 1;
    }
  }
  // Prints the reason for a failed write itself and hands back just false, so no further message
  // is needed where rc is returned below. It captures file and output by reference and must not
  // outlive this function.
  const TextSink sink = [&](std::string_view text) {
    if (have_output) {
      if (file.Write(text)) return true;
      std::fprintf(stderr, "bramblestock-db: %s %s\n", output.c_str(), file.error().c_str());
      return false;
    }
    if (std::fwrite(text.data(), 1, text.size(), stdout) == text.size()) return true;
    std::fprintf(stderr, "bramblestock-db: the standard output cannot be written: %s\n", std::strerror(errno));
    return false;
  };
  const int rc = ExportTransactions(t.engine, dir, options, sink, std::cout);
  if (rc != 0) return rc;
  // Reached only after the whole export returned 0. Commit can itself fail, and then the command
  // fails with it, although every single write had succeeded.
  if (have_output && !file.Commit()) {
    std::fprintf(stderr, "bramblestock-db: %s %s\n", output.c_str(), file.error().c_str());
    return 1;
  }
  // Standard output is buffered, so fwrite can succeed while the data has yet to leave the
  // process. Without this flush a full disk behind a redirection could go unnoticed and the
  // command would return 0.
  if (!have_output && std::fflush(stdout) != 0) {
    std::fprintf(stderr, "bramblestock-db: the standard output cannot be written: %s\n", std::strerror(errno));
    return 1;
  }
  return 0;
}

int Import(const std::vector<std::string>& args) {
  std::string dir, file, columns, date_format, rules_file;
  ImportOptions options;
  bool have_account = false;
  for (size_t i = 0; i < args.size(); ++i) {
    const std::string& a = args[i];
    const bool valued = i + 1 < args.size();
    if (a == "--account" && valued) {
      options.account = args[++i];
      have_account = true;
    } else if (a == "--dry-run") {
      options.dry_run = true;
    } else if (a == "--columns" && valued) {
      columns = args[++i];
    } else if (a == "--date-format" && valued) {
      date_format = args[++i];
    } else if (a == "--rules" && valued) {
      rules_file = args[++i];
    } else if (a.rfind("-", 0) != 0 && dir.empty()) {
      // The first word without a dash is DIR and the second is the statement FILE; options may
      // stand before, between or after them. A third such word falls through to the error.
      dir = a;
    } else if (a.rfind("-", 0) != 0 && file.empty()) {
      file = a;
    } else {
      return Usage(("import: unexpected argument " + a).c_str());
    }
  }
  if (dir.empty() || file.empty() || !have_account || options.account.empty())
    return Usage("import needs DIR, --account NO and the statement FILE");
  // The column and date options are parsed before the statement is opened. When one is not given,
  // its parser is not called and the field keeps its default.
  CsvStatementOptions csv;
  if (std::string error; !columns.empty() && !ParseCsvColumns(columns, &csv.columns, &error))
    return Usage(error.c_str());
  if (!date_format.empty() && !ParseDateFormat(date_format, &csv.date_format))
    return Usage(("--date-format: " + date_format + " is not MM/DD/YYYY, YYYY-MM-DD or DD.MM.YYYY").c_str());
  std::vector<ImportRule> rules;
  if (!rules_file.empty()) {
    std::ifstream in(rules_file, std::ios::binary);
    // A rules file that cannot be read counts as a bad argument, with exit code 2, whereas a
    // statement that cannot be read gives 1 further down.
    if (!in) return Usage(("--rules: " + rules_file + " cannot be read: " + std::strerror(errno)).c_str());
    // The extra parentheses around the first iterator are needed: without them the line would
    // declare a function named text. These iterators do not skip white space, so the line breaks
    // reach ParseImportRules.
    const std::string text((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    if (std::string error; !ParseImportRules(text, &rules, &error))
      return Usage(("--rules: " + rules_file + ": " + error).c_str());
  }
  Tool t;
  if (!t.fs.IsDirectory(dir)) return NotADirectory(dir);
  Statement statement;
  bool is_ofx = false;
  std::string error;
  // The result is kept and not acted on at once, because the check of is_ofx comes first: CSV
  // options given with an OFX statement are reported as bad arguments even when reading it failed
  // too.
  const bool read = ReadStatementFile(file, csv, &statement, &is_ofx, &error);
  if (is_ofx && (!columns.empty() || !date_format.empty()))
    return Usage("--columns and --date-format are for CSV statements; this one is OFX");
  if (!read) {
    std::printf("%s: %s; nothing was imported\n", file.c_str(), error.c_str());
    return 1;
  }
  const int rc = ImportStatement(t.engine, dir, options, statement, rules, std::cout);
  // The engine's files are closed before rc is returned, whether or not the import succeeded.
  t.engine.CloseAll();
  return rc;
}

// Takes the command word off the list and hands the rest on. settings, export, import, check and
// dump receive the whole list and sort out their own arguments; for the others the number of
// arguments is checked here, before a Tool exists. What the command returns becomes the exit code
// of the process.
int Run(int argc, char** argv) {
  std::vector<std::string> args(argv + 1, argv + argc);
  if (args.empty()) return Usage("no command");
  // A copy, not a reference: the erase below moves the remaining arguments down, and args[0] is
  // DIR or FILE from then on.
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
  // The three share one path but differ in their counts: rebuild takes one or two arguments, pack
  // exactly two and rollback exactly one.
  if (command == "rebuild" || command == "pack" || command == "rollback") {
    if (args.empty() || args.size() > 2 || (command == "pack" && args.size() != 2) ||
        (command == "rollback" && args.size() != 1))
      return Usage((command + ": wrong arguments").c_str());
    Tool t;
    if (!t.fs.IsDirectory(args[0])) return NotADirectory(args[0]);
    // Left empty when rebuild is given DIR alone, which asks for the key files of every data file.
    // The count check above means pack always takes its name from args[1].
    std::string file = args.size() > 1 ? args[1] : "";
    // Files a failing rebuild or pack had begun (a new key file, a sort
    // file) go; the files it works on stay as they were or are complete.
    int rc = t.halt.MakingFiles(args[0], [&] {
      // The last branch can only be rollback, because the enclosing condition lets no other
      // command in. A fourth command added there would need a branch of its own here, or it would
      // run a rollback.
      return command == "rebuild" ? RebuildCommand(t.engine, args[0], file, std::cout)
             : command == "pack"  ? PackCommand(t.engine, args[0], file, std::cout)
                                  : RollbackCommand(t.engine, args[0], std::cout);
    });
    t.engine.CloseAll();
    return rc;
  }
  if (command == "export") return Export(args);
  if (command == "import") return Import(args);
  // check and dump are given a bare file system and no Tool, so neither the engine nor its halt
  // handler is set up for them here. A word that is no command at all also gets this far and ends
  // in the usage message.
  PosixFileSystem fs;
  if (command == "check") return RunCheckCommand(fs, args, std::cout);
  if (command == "dump") return RunDumpCommand(fs, args, std::cout);
  return Usage(("unknown command " + command).c_str());
}

}  // namespace
}  // namespace bramble

int main(int argc, char** argv) { return bramble::Run(argc, argv); }
