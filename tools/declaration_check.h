#ifndef BRAMBLE_TOOLS_DECLARATION_CHECK_H_
#define BRAMBLE_TOOLS_DECLARATION_CHECK_H_

// Checks of a data file's header and descriptors: that they describe a
// consistent file, and, for the checkbook's own files, that they equal
// the program's declaration.

#include "data/dictionary.h"
#include "tools/findings.h"
#include "tools/format_reader.h"

namespace bramble::dbtools {

// The checkbook declaration whose file name matches `name` (letter case
// ignored, directory ignored), or nullptr.
const FileDecl* CheckbookDeclaration(const std::string& name);

// Self-consistency of the header and descriptors of any data file: the
// refused and locked marks, the descriptor area against the data offset,
// fields inside the record with widths that fit their types, keys whose
// length is the sum of their components and whose components match the
// fields they name. `descriptors` is false for a file whose descriptors
// are not held to any rule (only the header marks and the data offset are
// then checked).
void CheckLayout(const DataFile& file, bool descriptors, Findings* findings);

// The header and descriptors against a checkbook declaration. For a file
// that declares no fields only the slot length, the key count and the
// reuse and memo attributes are compared.
void CheckAgainstDeclaration(const DataFile& file, const FileDecl& decl, Findings* findings);

}  // namespace bramble::dbtools

#endif  // BRAMBLE_TOOLS_DECLARATION_CHECK_H_
