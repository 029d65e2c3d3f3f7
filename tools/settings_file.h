#ifndef BRAMBLE_TOOLS_SETTINGS_FILE_H_
#define BRAMBLE_TOOLS_SETTINGS_FILE_H_

// Installs the settings file ZEPHDEF.DAT, which the program itself never
// creates: a new file gets its header, its field descriptors and one
// settings record; an existing one gets record 1 rewritten (or added).

#include <ostream>
#include <string>

#include "fileengine/file_engine.h"

namespace bramble {

// The longest title the settings record holds, in characters.
inline constexpr size_t kTitleLength = 45;

// Writes the settings record (title in CP437, colour mode "C" or "M")
// into dir. Returns 0 or the error code of the failing operation.
int WriteSettings(FileEngine& engine, const std::string& dir, const std::string& title, bool mono);

// A title given as UTF-8 (as a command line brings it) in the stored code
// page, CP437. False, with *problem telling why, when the text is not
// UTF-8, holds a character that CP437 has not (the message names it), or
// is longer than the record holds.
bool TitleToCp437(const std::string& utf8, std::string* cp437, std::string* problem);

// The command `settings DIR --title TEXT [--mono]`, its title already in
// CP437 and DIR existing: refuses while another program has the
// directory's files open, else writes the settings file. Returns the exit
// code (0 done, 1 refused or failed, the reason written to out).
int SettingsCommand(FileEngine& engine, const std::string& dir, const std::string& title, bool mono,
                    std::ostream& out);

}  // namespace bramble

#endif  // BRAMBLE_TOOLS_SETTINGS_FILE_H_
