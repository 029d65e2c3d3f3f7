/*
 * Turns the text of a CSV bank statement into statement lines with a day number, signed cents and
 * trimmed texts. The reader first matches the header to column positions, then collects the rows,
 * settles one date format for them together, and only then converts row by row, because the format
 * cannot be chosen from a single row. Failures travel as false with a message in one shared error
 * string, and the first one stops the reading. The option parsers fill the settings the reader
 * works from, and the amount parser also serves callers outside it.
 */
#include "tools/csv_statement.h"

#include <array>
#include <cctype>
#include <optional>
#include <vector>

#include "data/date_time.h"
#include "tools/csv_text.h"

namespace bramble {
namespace {

// The cast to unsigned char matters: tolower is undefined for negative values, which bytes above
// 127 would be where char is signed.
std::string Lower(std::string_view s) {
  std::string out(s);
  for (char& c : out) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
  return out;
}

// Returns a view into the caller's text, not a copy, so the result is good only as long as that
// text lives.
std::string_view Trim(std::string_view s) {
  while (!s.empty() && std::isspace(static_cast<unsigned char>(s.front()))) s.remove_prefix(1);
  while (!s.empty() && std::isspace(static_cast<unsigned char>(s.back()))) s.remove_suffix(1);
  return s;
}

// Empty text is refused, so callers need no separate check for a missing part.
bool AllDigits(std::string_view s) {
  if (s.empty()) return false;
  for (char c : s)
    if (c < '0' || c > '9') return false;
  return true;
}

// Neither digits nor overflow are checked here; callers first pass the text through AllDigits and
// limit it to four characters.
int Number(std::string_view digits) {
  int v = 0;
  for (char c : digits) v = v * 10 + (c - '0');
  return v;
}

// Ties a role's word to the field of CsvColumns it fills, so ParseCsvColumns can store a value
// without a branch per role. The words must be lower case, as they are compared with lowered
// input.
struct Role {
  const char* name;
  std::string CsvColumns::*member;
};

constexpr std::array<Role, 7> kRoles = {{{"date", &CsvColumns::date},
                                         {"amount", &CsvColumns::amount},
                                         {"description", &CsvColumns::description},
                                         {"debit", &CsvColumns::debit},
                                         {"credit", &CsvColumns::credit},
                                         {"check", &CsvColumns::check},
                                         {"memo", &CsvColumns::memo}}};

// Splits "a<sep>b<sep>c" into its three parts when both separators are
// the same one of `separators`.
bool ThreeParts(std::string_view s, std::string_view separators, std::array<std::string_view, 3>* parts) {
  // The first two separators must be the same character and no third may follow: "03/04/2024"
  // splits, while "03/04-2024" and "1/2/3/4" do not. Parts may come out empty; ParseDate refuses
  // those.
  const size_t a = s.find_first_of(separators);
  if (a == std::string_view::npos) return false;
  const size_t b = s.find_first_of(separators, a + 1);
  if (b == std::string_view::npos || s[b] != s[a] || s.find_first_of(separators, b + 1) != std::string_view::npos)
    return false;
  *parts = {s.substr(0, a), s.substr(a + 1, b - a - 1), s.substr(b + 1)};
  return true;
}

bool ParseDate(std::string_view text, DateFormat format, int32_t* day) {
  std::array<std::string_view, 3> p;
  if (!ThreeParts(Trim(text), format == DateFormat::kYearMonthDay ? "-/." : "/.-", &p)) return false;
  std::string_view y = p[0], m = p[1], d = p[2];
  if (format == DateFormat::kMonthDayYear) y = p[2], m = p[0], d = p[1];
  if (format == DateFormat::kDayMonthYear) y = p[2], m = p[1], d = p[0];
  // The four-digit year keeps the year-first form apart from the other two: "2024-03-04" cannot be
  // read as month-first, since "2024" is too long for a month. Month and day may have one digit or
  // two.
  if (y.size() != 4 || !AllDigits(y) || m.size() > 2 || !AllDigits(m) || d.size() > 2 || !AllDigits(d)) return false;
  const int32_t n = DayNumber(Number(y), Number(m), Number(d));
  if (n < kFirstDay || n > kLastDay) return false;
  *day = n;
  return true;
}

const char* FormatName(DateFormat f) {
  switch (f) {
    case DateFormat::kMonthDayYear: return "MM/DD/YYYY";
    case DateFormat::kYearMonthDay: return "YYYY-MM-DD";
    case DateFormat::kDayMonthYear: return "DD.MM.YYYY";
    case DateFormat::kDetect: break;
  }
  return "";
}

// An integer part with optional separators `sep` between groups of three.
bool GroupedDigits(std::string_view s, char sep, int64_t* value) {
  // Fifteen characters at most keep the value below 10^15, so the caller can multiply it by 100
  // for cents without overflowing 64 bits.
  if (s.empty() || s.size() > 15) return false;
  int64_t v = 0;
  size_t group = 0;
  bool grouped = false;
  for (size_t i = 0; i < s.size(); ++i) {
    const char c = s[i];
    if (c == sep) {
      // A separator closes a group. The first group may have one to three digits, later ones
      // exactly three: "1,234,567" passes, "1234,567" fails at the separator because four digits
      // came before it.
      if (group == 0 || (grouped && group != 3) || (!grouped && group > 3)) return false;
      grouped = true;
      group = 0;
      continue;
    }
    if (c < '0' || c > '9') return false;
    v = v * 10 + (c - '0');
    ++group;
  }
  // The last group has no separator after it, so its length is checked here; this refuses "1,23"
  // and a trailing separator.
  if (grouped && group != 3) return false;
  *value = v;
  return true;
}

// Positions count from 0, and -1 means the statement has no such column; HasField and Field both
// rely on that.
struct Columns {
  int date = -1, amount = -1, description = -1, debit = -1, credit = -1, check = -1, memo = -1;
};

// Serves one reading. It keeps references to the caller's options and error string, so both must
// outlive it.
class Reader {
 public:
  Reader(const CsvStatementOptions& options, std::string* error) : options_(options), error_(*error) {}

  bool Read(std::string_view text, Statement* statement) {
    // The UTF-8 byte order mark is cut off for the delimiter guess, so the guess sees the header
    // text itself.
    CsvReader reader(text, GuessCsvDelimiter(text.starts_with("\xEF\xBB\xBF") ? text.substr(3) : text));
    CsvRecord header;
    if (!reader.Next(&header)) return Fail(reader.error().empty() ? "the file is empty" : reader.error());
    for (std::string& name : header.fields) name = std::string(Trim(name));
    header_ = header.fields;
    if (!ResolveColumns()) return false;
    std::vector<CsvRecord> rows;
    for (CsvRecord row; reader.Next(&row);) {
      // A blank line arrives as a row with one empty field; it is skipped, not reported as a row
      // that is too short.
      if (row.fields.size() == 1 && Trim(row.fields[0]).empty()) continue;
      rows.push_back(std::move(row));
    }
    // Next gives false at the end of the text and on malformed input alike, so only the error text
    // tells whether the rows are complete.
    if (!reader.error().empty()) return Fail(reader.error());
    // Runs before the format is chosen, so a row too short to have a date is reported as such and
    // does not count as a date that fits no format.
    for (const CsvRecord& row : rows)
      if (!HasField(row, columns_.date, "date")) return false;
    if (!ChooseDateFormat(rows)) return false;
    for (const CsvRecord& row : rows) {
      StatementLine line;
      if (!Line(row, &line)) return false;
      // Lines are added as they are read, so after a failure the statement still holds those
      // before the bad row; callers must go by the result.
      statement->lines.push_back(std::move(line));
    }
    return true;
  }

 private:
  bool Fail(const std::string& what) {
    error_ = what;
    return false;
  }

  std::string HeaderList() const {
    std::string list;
    for (const std::string& h : header_) list += (list.empty() ? "" : ", ") + h;
    return list;
  }

  // The column a --columns value names, or the one whose header is the
  // role's own word; -1 when neither.
  bool Resolve(const std::string& given, const char* role, bool required, int* index) {
    *index = -1;
    const std::string wanted = Lower(Trim(given.empty() ? std::string_view(role) : std::string_view(given)));
    // Digits alone are taken as a position counted from 1, so "3" gives index 2. A header whose
    // text is a number can therefore be chosen only by its position.
    if (!given.empty() && AllDigits(wanted)) {
      // More than four digits become 0, which the next check refuses; this keeps Number from
      // overflowing on long input.
      const int n = wanted.size() > 4 ? 0 : Number(wanted);
      if (n < 1 || n > static_cast<int>(header_.size()))
        return Fail("column " + wanted + " (" + role + ") is beyond the header's " + std::to_string(header_.size()) +
                    " columns");
      *index = n - 1;
      return true;
    }
    // With two headers of the same name the leftmost is taken.
    for (size_t i = 0; i < header_.size(); ++i)
      if (Lower(header_[i]) == wanted) {
        *index = static_cast<int>(i);
        return true;
      }
    if (!given.empty()) return Fail("the header has no column named '" + given + "' (" + role + "); it has " + HeaderList());
    if (required)
      return Fail(std::string("the header has no column '") + role + "': name the " + role +
                  " column with --columns " + role + "=COLUMN (the header has " + HeaderList() + ")");
    return true;
  }

  bool ResolveColumns() {
    const CsvColumns& c = options_.columns;
    if (!Resolve(c.date, "date", true, &columns_.date) ||
        !Resolve(c.description, "description", true, &columns_.description) ||
        !Resolve(c.check, "check", false, &columns_.check) || !Resolve(c.memo, "memo", false, &columns_.memo))
      return false;
    // Naming a debit or credit column turns off the search for an amount column, so a header that
    // also has "Amount" does not override the choice.
    const bool split = !c.debit.empty() || !c.credit.empty();
    if (!split && !Resolve(c.amount, "amount", false, &columns_.amount)) return false;
    // Once an amount column is found, debit and credit stay at -1 and are ignored, even when the
    // header has columns of those names.
    if (columns_.amount >= 0) return true;
    if (!Resolve(c.debit, "debit", false, &columns_.debit) || !Resolve(c.credit, "credit", false, &columns_.credit))
      return false;
    if (columns_.debit < 0 && columns_.credit < 0)
      return Fail("the header has no column 'amount' (nor 'debit' and 'credit'): name it with --columns "
                  "amount=COLUMN, or debit=COLUMN,credit=COLUMN (the header has " + HeaderList() + ")");
    return true;
  }

  bool HasField(const CsvRecord& row, int column, const char* role) {
    // A role without a column passes. One with a column must be present in the row, even if
    // optional; an empty field is enough.
    if (column < 0 || column < static_cast<int>(row.fields.size())) return true;
    return Fail("line " + std::to_string(row.line) + ": no " + role + " (the row has " +
                std::to_string(row.fields.size()) + " fields, the " + role + " is in column " +
                std::to_string(column + 1) + ")");
  }

  std::string_view Field(const CsvRecord& row, int column) const {
    if (column < 0 || column >= static_cast<int>(row.fields.size())) return {};
    return Trim(row.fields[static_cast<size_t>(column)]);
  }

  bool ChooseDateFormat(const std::vector<CsvRecord>& rows) {
    format_ = options_.date_format;
    if (format_ != DateFormat::kDetect) return true;
    constexpr DateFormat kFormats[] = {DateFormat::kYearMonthDay, DateFormat::kMonthDayYear,
                                       DateFormat::kDayMonthYear};
    std::vector<DateFormat> fitting;
    size_t best_count = 0;
    DateFormat best = kFormats[0];
    // Counts for each format how many rows it can read. With "03/04/2024" and "03/25/2024",
    // month-first fits both rows and day-first only one, so month-first is chosen; with the first
    // row alone both would fit and the user is asked. On equal counts the earlier format stays
    // best.
    for (DateFormat f : kFormats) {
      size_t fit = 0;
      int32_t day = 0;
      for (const CsvRecord& row : rows) fit += ParseDate(Field(row, columns_.date), f, &day);
      if (fit == rows.size()) fitting.push_back(f);
      if (fit > best_count) {
        best_count = fit;
        best = f;
      }
    }
    if (fitting.size() > 1)
      return Fail(std::string("every date fits both ") + FormatName(fitting[0]) + " and " + FormatName(fitting[1]) +
                  ": say which with --date-format");
    // No format fits every row: the rows are read with the one that fits
    // most of them, which names the first row it does not fit.
    format_ = fitting.empty() ? best : fitting[0];
    return true;
  }

  bool Amounts(const CsvRecord& row, int64_t* cents) {
    const std::string at = "line " + std::to_string(row.line) + ": ";
    // A blank field succeeds but leaves the value unset, so the code below can tell an empty field
    // from a zero.
    auto amount = [&](int column, const char* role, std::optional<int64_t>* value) {
      if (!HasField(row, column, role)) return false;
      const std::string_view text = Field(row, column);
      if (column < 0 || text.empty()) return true;
      int64_t v = 0;
      if (!ParseStatementAmount(text, &v))
        return Fail(at + "the " + role + " \"" + std::string(text) + "\" is not an amount");
      *value = v;
      return true;
    };
    std::optional<int64_t> single, debit, credit;
    if (columns_.amount >= 0) {
      if (!amount(columns_.amount, "amount", &single)) return false;
      if (!single) return Fail(at + "the amount is empty");
      *cents = *single;
      return true;
    }
    if (!amount(columns_.debit, "debit", &debit) || !amount(columns_.credit, "credit", &credit)) return false;
    // A zero beside the other amount is accepted, as in a row with debit "0.00" and credit
    // "25.00", which gives 2500 cents.
    if (debit && credit && *debit != 0 && *credit != 0) return Fail(at + "it has both a debit and a credit");
    if (!debit && !credit) return Fail(at + "it has neither a debit nor a credit");
    // Some banks write debits with a minus sign, some without.
    auto magnitude = [](int64_t v) { return v < 0 ? -v : v; };
    // The column decides the sign, not the text: debit "12.50" and debit "-12.50" both give -1250.
    // A zero or missing debit falls through to the credit.
    if (debit && *debit != 0) *cents = -magnitude(*debit);
    else *cents = credit ? magnitude(*credit) : 0;
    return true;
  }

  bool Line(const CsvRecord& row, StatementLine* line) {
    const std::string at = "line " + std::to_string(row.line) + ": ";
    line->where = "line " + std::to_string(row.line);
    const std::string_view date = Field(row, columns_.date);
    if (!ParseDate(date, format_, &line->date))
      return Fail(at + "the date \"" + std::string(date) + "\" is not a date of the form " + FormatName(format_));
    if (!Amounts(row, &line->amount_cents)) return false;
    // Field gives empty text for a short row, so these checks must come before the fields are
    // read, or the gap would pass as an empty value.
    if (!HasField(row, columns_.description, "description") || !HasField(row, columns_.check, "check") ||
        !HasField(row, columns_.memo, "memo"))
      return false;
    line->description = std::string(Field(row, columns_.description));
    line->memo = std::string(Field(row, columns_.memo));
    std::string_view check = Field(row, columns_.check);
    // Leading zeros are dropped after the digit check, so "000123" becomes "123", and a number of
    // zeros alone becomes empty, the same as no check number.
    if (!check.empty() && !AllDigits(check))
      return Fail(at + "the check number \"" + std::string(check) + "\" is not a number");
    while (check.starts_with('0')) check.remove_prefix(1);
    line->check_no = std::string(check);
    return true;
  }

  const CsvStatementOptions& options_;
  std::string& error_;
  std::vector<std::string> header_;
  Columns columns_;
  DateFormat format_ = DateFormat::kDetect;
};

}  // namespace

bool ParseCsvColumns(std::string_view spec, CsvColumns* columns, std::string* error) {
  *columns = CsvColumns();
  while (!spec.empty()) {
    const size_t comma = spec.find(',');
    const std::string_view pair = spec.substr(0, comma);
    // Moves on to the text after the comma. A comma at the very end is harmless, but two in a row
    // make an empty pair, which is refused. A column whose name contains a comma has to be given
    // by number.
    spec = comma == std::string_view::npos ? std::string_view() : spec.substr(comma + 1);
    // The first '=' divides the pair, so a column name may itself contain one.
    const size_t eq = pair.find('=');
    if (eq == std::string_view::npos || Trim(pair.substr(eq + 1)).empty()) {
      *error = "--columns: \"" + std::string(pair) + "\" is not ROLE=COLUMN";
      return false;
    }
    const std::string role = Lower(Trim(pair.substr(0, eq)));
    const Role* found = nullptr;
    for (const Role& r : kRoles)
      if (role == r.name) found = &r;
    if (!found) {
      *error = "--columns: unknown role '" + role + "' (roles: date, amount, description, debit, credit, check, memo)";
      return false;
    }
    std::string& slot = columns->*(found->member);
    // A filled slot means the role came before; this works because empty column names were already
    // refused above.
    if (!slot.empty()) {
      *error = "--columns: " + role + " is named twice";
      return false;
    }
    slot = std::string(Trim(pair.substr(eq + 1)));
  }
  if (!columns->amount.empty() && (!columns->debit.empty() || !columns->credit.empty())) {
    *error = "--columns: amount and debit/credit exclude each other";
    return false;
  }
  return true;
}

bool ParseDateFormat(std::string_view text, DateFormat* format) {
  const std::string t = Lower(Trim(text));
  if (t == "mm/dd/yyyy") *format = DateFormat::kMonthDayYear;
  else if (t == "yyyy-mm-dd") *format = DateFormat::kYearMonthDay;
  else if (t == "dd.mm.yyyy") *format = DateFormat::kDayMonthYear;
  else return false;
  return true;
}

bool ParseStatementAmount(std::string_view text, int64_t* cents) {
  std::string_view s = Trim(text);
  bool negative = false;
  // One sign is taken off, with spaces allowed after it. A second one stays in the text and fails
  // the digit check.
  if (!s.empty() && (s.front() == '-' || s.front() == '+')) {
    negative = s.front() == '-';
    s = Trim(s.substr(1));
  }
  if (s.empty()) return false;
  // The decimal point is the last '.' or ',' when one or two digits follow
  // it; a separator before three digits groups thousands.
  const size_t last = s.find_last_of(".,");
  std::string_view whole = s, fraction;
  char point = 0;
  if (last != std::string_view::npos) {
    const std::string_view after = s.substr(last + 1);
    if (after.size() == 1 || after.size() == 2) {
      if (!AllDigits(after)) return false;
      point = s[last];
      whole = s.substr(0, last);
      fraction = after;
    } else if (after.size() != 3) {
      return false;
    }
  }
  int64_t units = 0;
  if (!whole.empty()) {
    const size_t sep_at = whole.find_first_of(".,");
    const char sep = sep_at == std::string_view::npos ? 0 : whole[sep_at];
    // The thousands separator must differ from the decimal point and be the same throughout.
    // "1.234,56" has point ',' and separator '.', giving 123456 cents; "1,234,56" is refused
    // because ',' would serve as both.
    if (sep != 0 && (sep == point || whole.find(sep == '.' ? ',' : '.') != std::string_view::npos)) return false;
    if (!GroupedDigits(whole, sep, &units)) return false;
  } else if (fraction.empty()) {
    return false;
  }
  int64_t v = units * 100;
  // A single decimal stands for tens of cents: "12,5" gives 1200 + 50 = 1250. With no whole part,
  // as in ".50", units stays 0 and the result is 50.
  if (fraction.size() == 1) v += (fraction[0] - '0') * 10;
  if (fraction.size() == 2) v += (fraction[0] - '0') * 10 + (fraction[1] - '0');
  *cents = negative ? -v : v;
  return true;
}

bool ReadCsvStatement(std::string_view text, const CsvStatementOptions& options, Statement* statement,
                      std::string* error) {
  // Emptied first, so lines from an earlier reading into the same statement do not mix with these.
  statement->lines.clear();
  return Reader(options, error).Read(text, statement);
}

}  // namespace bramble
