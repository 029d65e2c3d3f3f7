#include "app/g_openfiles.h"

#include "data/string_functions.h"
#include "fileengine/file_names.h"

namespace bramble {

std::string OpenFailureAdvice(int file_number, int code, const IoError& dos) {
  // One line each, to fit an 80-column terminal.
  if (file_number == 1 && code == err::kFileNotFound) {
    return "bramblestock: to make a data directory: bramblestock-db settings . --title NAME";
  }
  if (code == err::kAccessDenied && dos.extended == dos::kSharingViolation) {
    return "bramblestock: the data files are in use by another program; end it first";
  }
  return "";
}

void G_OPENFILES(Checkbook& cb, OpeningLine& line, std::string* advice) {
  FileEngine& engine = cb.engine;
  Errors& errors = engine.errors();
  // The log of an interrupted update, beside the data files.
  const std::string dir = DirectoryOf(cb.DEF_FILE.name());
  const std::string log = dir == "." ? std::string(kUpdateLogName) : dir + "/" + kUpdateLogName;
  int number = 0;
  for (DataFile* file : cb.files()) {
    ++number;
    const std::string short_name(file->decl().short_name);
    line.Show(CENTER("OPENING FILE: " + short_name, 80), false);
    engine.OPEN(*file);
    // Whether the open worked is told by its error text, not its number.
    if (!engine.ERROR().empty()) {
      const int code = engine.ERRORCODE();
      if (code == err::kKeyFileMustBeRebuilt) {
        // An interrupted update is undone first: keys rebuilt from a
        // half-updated data file would then get the old keys' saved bytes.
        if (engine.fs().Exists(log)) engine.ROLLBACK(log);
        line.Show(CENTER("REBUILDING KEY FILES FOR " + short_name, 80), true);
        engine.BUILD(*file);
        line.Clear();
      } else if (code == err::kFileNotFound && number > 1) {
        engine.CREATE(*file);
      } else {
        // The stop cannot be continued past: continuing shows it again.
        const std::string message = short_name + ": " + engine.ERROR();
        if (advice != nullptr) *advice = OpenFailureAdvice(number, code, errors.last_dos());
        for (;;) errors.STOP(message);
      }
    }
  }
  line.ClearScreen();
}

}  // namespace bramble
