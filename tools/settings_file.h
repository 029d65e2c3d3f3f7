#ifndef BRAMBLE_TOOLS_SETTINGS_FILE_H_
#define BRAMBLE_TOOLS_SETTINGS_FILE_H_

// Installs the settings file ZEPHDEF.DAT, which the program itself never
// creates: a new file gets its header, its field descriptors and one
// settings record; an existing one gets record 1 rewritten (or added).

#include <string>

#include "fileengine/file_engine.h"

namespace bramble {

// Writes the settings record (title, colour mode "C" or "M") into dir.
// Returns 0 or the error code of the failing operation.
int WriteSettings(FileEngine& engine, const std::string& dir, const std::string& title, bool mono);

}  // namespace bramble

#endif  // BRAMBLE_TOOLS_SETTINGS_FILE_H_
