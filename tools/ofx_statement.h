#ifndef BRAMBLE_TOOLS_OFX_STATEMENT_H_
#define BRAMBLE_TOOLS_OFX_STATEMENT_H_

// A bank statement in OFX or QFX (the SGML form of OFX 1 and the XML form
// of OFX 2), read with libofx. The library checks the file against the
// OFX document type and reports what it finds wrong; a file it reports
// anything wrong with is refused whole, since the library hands on the
// lines it could make out of a broken file as if they were sound.

#include <string>

#include "tools/statement.h"

namespace bramble {

// Reads the statement's transactions in the order the file has them.
// Each line's date is the day on which the bank posted it, in the local
// time zone (a date without a time of day keeps its day in every zone
// from UTC-10 to UTC+13). False with *error (the library's error, or why
// the lines cannot be taken: the file holds the statements of more than
// one account, an amount has more than two decimals) otherwise.
bool ReadOfxStatement(const std::string& path, Statement* statement, std::string* error);

}  // namespace bramble

#endif  // BRAMBLE_TOOLS_OFX_STATEMENT_H_
