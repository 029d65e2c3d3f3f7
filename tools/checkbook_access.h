#ifndef BRAMBLE_TOOLS_CHECKBOOK_ACCESS_H_
#define BRAMBLE_TOOLS_CHECKBOOK_ACCESS_H_

// Opening a checkbook's files for a command of bramblestock-db that reads
// them (export) or adds to them (import). Both refuse, saying why and what
// to do, while the program has the directory's files open, while an
// interrupted update is left (its records would be read half done, or be
// built on), and when a file they need is missing or a key file must be
// rebuilt first. A command that changes files also refuses files it may
// not write.

#include <ostream>
#include <string>
#include <vector>

#include "app/checkbook.h"

namespace bramble {

// Opens the files the command changes and those it only reads; false
// (with the reason written to out, and whatever it had opened closed
// again) when the command may not go on.
bool OpenCheckbookFiles(Checkbook& cb, const std::string& dir, const std::vector<DataFile*>& changed,
                        const std::vector<DataFile*>& read, std::ostream& out);

}  // namespace bramble

#endif  // BRAMBLE_TOOLS_CHECKBOOK_ACCESS_H_
