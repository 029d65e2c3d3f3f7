#ifndef BRAMBLE_TOOLS_CSV_TEXT_H_
#define BRAMBLE_TOOLS_CSV_TEXT_H_

// Comma-separated values as RFC 4180 has them: records end in CRLF (LF
// alone is read too), a field that holds the delimiter, a quote, a CR or an
// LF is quoted, and a quote inside a quoted field is doubled. The reader
// also takes ';' or a tab as the delimiter, as bank statements written for
// other locales use them.

#include <string>
#include <string_view>
#include <vector>

namespace bramble {

// Appends one field as CSV: quoted when it must be, otherwise as it is.
void AppendCsvField(std::string_view text, std::string* out);

// The delimiter of a file whose first record is `text`'s first line: the
// one of ',', ';' and tab that occurs most often outside quotes (',' when
// none does).
char GuessCsvDelimiter(std::string_view text);

struct CsvRecord {
  int line = 0;  // the line the record begins on, from 1
  std::vector<std::string> fields;
};

// Reads records one by one from text (a UTF-8 byte order mark at its
// start is skipped). A record that is not well formed (a quote inside an
// unquoted field, text after a closing quote, a quoted field that is
// never closed) ends the reading with error() naming its line.
class CsvReader {
 public:
  CsvReader(std::string_view text, char delimiter);
  // The next record; false at the end of the text or on an error.
  bool Next(CsvRecord* record);
  // Empty unless the last Next failed on a malformed record.
  const std::string& error() const { return error_; }

 private:
  bool Fail(int line, const std::string& what);

  std::string_view text_;
  char delimiter_;
  size_t pos_ = 0;
  int line_ = 1;
  std::string error_;
};

}  // namespace bramble

#endif  // BRAMBLE_TOOLS_CSV_TEXT_H_
