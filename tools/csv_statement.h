#ifndef BRAMBLE_TOOLS_CSV_STATEMENT_H_
#define BRAMBLE_TOOLS_CSV_STATEMENT_H_

// A bank statement in CSV: a header row naming the columns, then one row
// per statement line. The delimiter is ',', ';' or a tab (whichever the
// header row uses). Which column holds what is said by name (the header's
// text, letter case ignored) or by number (from 1):
//
//   date         required; MM/DD/YYYY, YYYY-MM-DD or DD.MM.YYYY (the
//                day-first and month-first forms also with '/', '.' or
//                '-' between the parts), the one given or else the one
//                that fits every row, which must be only one
//   description  required; becomes the payee
//   amount       signed: below 0 money out, above 0 money in
//   debit, credit  instead of amount: money out and money in, each as a
//                number without regard to its sign, one of them per row
//   check        the check number (digits), may be empty
//   memo         more text for the comment
//
// Without a name given, a column whose header is the word itself ("Date",
// "Amount", "Debit" ...) is taken. Amounts may use '.' or ',' as the
// decimal point with at most two decimals, and the other of the two
// between groups of three digits ("1,234.56", "1.234,56", "-12,50").

#include <string>
#include <string_view>

#include "tools/statement.h"

namespace bramble {

// Each: a column's name or number as text; empty when not given.
struct CsvColumns {
  std::string date, amount, description, debit, credit, check, memo;
};

// Reads a --columns value: ROLE=COLUMN pairs separated by ',' (roles as
// above: date, amount, description, debit, credit, check, memo). False
// with *error for an unknown role, a pair without '=', or a role twice.
bool ParseCsvColumns(std::string_view spec, CsvColumns* columns, std::string* error);

enum class DateFormat { kDetect, kMonthDayYear, kYearMonthDay, kDayMonthYear };

// Reads a --date-format value: MM/DD/YYYY, YYYY-MM-DD or DD.MM.YYYY
// (letter case ignored); false for anything else.
bool ParseDateFormat(std::string_view text, DateFormat* format);

struct CsvStatementOptions {
  CsvColumns columns;
  DateFormat date_format = DateFormat::kDetect;
};

// Reads the statement. False with *error naming the line of the first
// row that cannot be read (or saying which column is missing, or that the
// dates fit more than one format).
bool ReadCsvStatement(std::string_view text, const CsvStatementOptions& options, Statement* statement,
                      std::string* error);

// The cents of an amount as the rule above reads it; false when the text
// is no such amount.
bool ParseStatementAmount(std::string_view text, int64_t* cents);

}  // namespace bramble

#endif  // BRAMBLE_TOOLS_CSV_STATEMENT_H_
