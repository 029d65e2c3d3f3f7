#ifndef BRAMBLE_TOOLS_STATEMENT_FILE_H_
#define BRAMBLE_TOOLS_STATEMENT_FILE_H_

// A bank's statement file, read as OFX/QFX or as CSV by what it is.

#include <string>
#include <string_view>

#include "tools/csv_statement.h"
#include "tools/statement.h"

namespace bramble {

// True when the file is to be read as OFX/QFX: named *.ofx or *.qfx (any
// letter case), or beginning (after a byte order mark and blanks) with an
// OFX header or an XML declaration. Anything else is read as CSV.
bool LooksLikeOfx(const std::string& path, std::string_view head);

// Reads the statement file; false with *error saying what is wrong (the
// file's name, then the CSV line or the OFX library's error) when it
// cannot be read or is not well formed. csv: how a CSV statement is read.
// *is_ofx tells which way it was read (also when it could not be).
bool ReadStatementFile(const std::string& path, const CsvStatementOptions& csv, Statement* statement, bool* is_ofx,
                       std::string* error);

}  // namespace bramble

#endif  // BRAMBLE_TOOLS_STATEMENT_FILE_H_
