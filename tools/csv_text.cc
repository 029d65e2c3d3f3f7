/*
 * Writes single CSV fields, guesses a text's delimiter and reads records back one at a time. The
 * reader keeps a position and a line number over text it does not own, so the caller must keep
 * that text alive while reading. Each call of Next resumes where the last one stopped, and a
 * malformed record moves the position to the end.
 */
#include "tools/csv_text.h"

namespace bramble {

void AppendCsvField(std::string_view text, std::string* out) {
  if (text.find_first_of(",\";\t\r\n") == std::string_view::npos) {
    out->append(text);
    return;
  }
  out->push_back('"');
  for (char c : text) {
    if (c == '"') out->push_back('"');
    out->push_back(c);
  }
  out->push_back('"');
}

char GuessCsvDelimiter(std::string_view text) {
  int commas = 0, semicolons = 0, tabs = 0;
  bool quoted = false;
  for (char c : text) {
    // A doubled quote flips the state twice, so it leaves the count undisturbed; a line break
    // inside quotes does not end the line.
    if (c == '"') quoted = !quoted;
    if (quoted) continue;
    if (c == '\n') break;
    commas += c == ',';
    semicolons += c == ';';
    tabs += c == '\t';
  }
  // A tie with commas goes to the comma, and a tie between semicolons and tabs to the semicolon:
  // counts of 1, 2 and 2 give ';'.
  if (semicolons > commas && semicolons >= tabs) return ';';
  if (tabs > commas && tabs > semicolons) return '\t';
  return ',';
}

CsvReader::CsvReader(std::string_view text, char delimiter) : text_(text), delimiter_(delimiter) {
  if (text_.starts_with("\xEF\xBB\xBF")) pos_ = 3;
}

bool CsvReader::Fail(int line, const std::string& what) {
  error_ = "line " + std::to_string(line) + ": " + what;
  // With the position at the end, a further Next returns false instead of resuming inside the
  // broken record.
  pos_ = text_.size();
  return false;
}

bool CsvReader::Next(CsvRecord* record) {
  error_.clear();
  if (pos_ >= text_.size()) return false;
  record->line = line_;
  // A record starts with one empty field, so an empty line yields one field, not none.
  record->fields.assign(1, std::string());
  const size_t n = text_.size();
  for (;;) {
    // Taken anew on each pass, because emplace_back below may move the strings.
    std::string& field = record->fields.back();
    if (pos_ < n && text_[pos_] == '"') {
      // A quoted field: up to the quote that is not doubled.
      const int opened = line_;
      for (++pos_;; ++pos_) {
        if (pos_ >= n) return Fail(opened, "a quoted field is not closed");
        const char c = text_[pos_];
        if (c == '"') {
          if (pos_ + 1 < n && text_[pos_ + 1] == '"') {
            field.push_back('"');
            ++pos_;
            continue;
          }
          ++pos_;
          break;
        }
        if (c == '\n') ++line_;
        field.push_back(c);
      }
      if (pos_ < n && text_[pos_] != delimiter_ && text_[pos_] != '\r' && text_[pos_] != '\n')
        return Fail(line_, "text after the closing quote of a field");
    } else {
      while (pos_ < n && text_[pos_] != delimiter_ && text_[pos_] != '\r' && text_[pos_] != '\n') {
        if (text_[pos_] == '"') return Fail(line_, "a quote inside a field that does not begin with one");
        field.push_back(text_[pos_++]);
      }
    }
    if (pos_ >= n) return true;
    if (text_[pos_] == delimiter_) {
      ++pos_;
      record->fields.emplace_back();
      continue;
    }
    // The end of the record: CRLF, LF or a lone CR.
    if (text_[pos_] == '\r') ++pos_;
    // After a CR this takes the LF of a CRLF pair, so the pair counts as one line end.
    if (pos_ < n && text_[pos_] == '\n') ++pos_;
    ++line_;
    return true;
  }
}

}  // namespace bramble
