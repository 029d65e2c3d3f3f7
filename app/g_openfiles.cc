#include "app/g_openfiles.h"

#include "data/string_functions.h"

namespace bramble {

void G_OPENFILES(Checkbook& cb, OpeningLine& line) {
  FileEngine& engine = cb.engine;
  Errors& errors = engine.errors();
  bool first = true;
  for (DataFile* file : cb.files()) {
    const std::string short_name(file->decl().short_name);
    line.Show(CENTER("OPENING FILE: " + short_name, 80), false);
    engine.OPEN(*file);
    // Whether the open worked is told by its error text, not its number.
    if (!engine.ERROR().empty()) {
      const int code = engine.ERRORCODE();
      if (code == err::kKeyFileMustBeRebuilt) {
        line.Show(CENTER("REBUILDING KEY FILES FOR " + short_name, 80), true);
        engine.BUILD(*file);
        line.Clear();
      } else if (code == err::kFileNotFound && !first) {
        engine.CREATE(*file);
      } else {
        // The stop cannot be continued past: continuing shows it again.
        const std::string message = short_name + ": " + engine.ERROR();
        for (;;) errors.STOP(message);
      }
    }
    first = false;
  }
  line.ClearScreen();
}

}  // namespace bramble
