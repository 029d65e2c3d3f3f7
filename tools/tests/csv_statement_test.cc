// CSV as written and read (quoting, line ends, malformed records named by
// line), and bank statements in CSV: columns by name or number, the date
// format given or detected, amounts with a sign or as debit and credit.

#include "tools/csv_statement.h"

#include <gtest/gtest.h>

#include "data/date_time.h"
#include "tools/csv_text.h"

namespace bramble {
namespace {

// An empty field is written as nothing at all, while a semicolon is quoted although the separator
// here is a comma. Quotes inside a field are doubled, so say "hi" is written as "say ""hi""".
TEST(CsvText, FieldsAreQuotedOnlyWhenTheyMustBe) {
  std::string row;
  for (const char* f : {"plain", "a,b", "say \"hi\"", "two\nlines", "", "semi;colon"}) {
    // The comma depends on the row already holding text, so the first sample must not be the empty
    // one. As the fifth, it shows up as two commas in a row.
    if (!row.empty()) row += ',';
    AppendCsvField(f, &row);
  }
  EXPECT_EQ(row, "plain,\"a,b\",\"say \"\"hi\"\"\",\"two\nlines\",,\"semi;colon\"");

  // What was written reads back field for field, its line ends CRLF or LF.
  const std::string text = "\xEF\xBB\xBF" + row + "\r\nnext,\"\"\nlast";
  // The text opens with a UTF-8 byte order mark. The reader has to drop it, or the first field
  // would not compare equal to "plain".
  CsvReader reader(text, ',');
  CsvRecord r;
  ASSERT_TRUE(reader.Next(&r));
  EXPECT_EQ(r.line, 1);
  EXPECT_EQ(r.fields, (std::vector<std::string>{"plain", "a,b", "say \"hi\"", "two\nlines", "", "semi;colon"}));
  ASSERT_TRUE(reader.Next(&r));
  EXPECT_EQ(r.line, 3);  // the quoted line end counts
  EXPECT_EQ(r.fields, (std::vector<std::string>{"next", ""}));
  ASSERT_TRUE(reader.Next(&r));
  EXPECT_EQ(r.fields, (std::vector<std::string>{"last"}));
  // Next returns false both at the end of the text and at a malformed record, so the empty error
  // on the next line is what proves a normal end.
  EXPECT_FALSE(reader.Next(&r));
  EXPECT_EQ(reader.error(), "");
}

TEST(CsvText, MalformedRecordsAreNamedByTheirLine) {
  const struct {
    const char* text;
    const char* error;
  } cases[] = {
      {"a,b\nc,d\"e\n", "line 2: a quote inside a field that does not begin with one"},
      {"a,b\n\"c\"d,e\n", "line 2: text after the closing quote of a field"},
      {"a,b\n1,2\n\"open,\nstill open\n", "line 3: a quoted field is not closed"},
  };
  for (const auto& c : cases) {
    CsvReader reader(c.text, ',');
    CsvRecord r;
    // The records before the bad one read normally; the error is there once Next has returned
    // false.
    while (reader.Next(&r)) {
    }
    EXPECT_EQ(reader.error(), c.error) << c.text;
  }
  // Separators inside quotes do not count. The last sample has two semicolons within its quoted
  // field and one comma outside, and the comma wins.
  EXPECT_EQ(GuessCsvDelimiter("Datum;Betrag;\"Text, lang\"\n1;2;3"), ';');
  EXPECT_EQ(GuessCsvDelimiter("Date\tAmount\n"), '\t');
  EXPECT_EQ(GuessCsvDelimiter("\"a;b;c\",d\n"), ',');
}

TEST(CsvStatement, AmountsWithEitherDecimalPoint) {
  // With both signs present the later one is the decimal point. A single sign followed by exactly
  // three digits groups thousands, so "12.345" is 12345.00, or 1234500 cents, while "12.5" is
  // 1250. Groups of the wrong size, a trailing point and currency signs are refused.
  const struct {
    const char* text;
    bool ok;
    int64_t cents;
  } cases[] = {
      {"12.50", true, 1250},     {"-12.5", true, -1250},      {"+3", true, 300},        {"1,234.56", true, 123456},
      {"1.234,56", true, 123456}, {"-12,50", true, -1250},    {"1,234", true, 123400},  {"1.234.567", true, 123456700},
      {" 7 ", true, 700},        {".5", true, 50},           {"1.234,567", false, 0},  {"12.345", true, 1234500},
      {"12.3456", false, 0},     {"1,23,456", false, 0},     {"1.234.56", false, 0},   {"$12", false, 0},
      {"", false, 0},            {"-", false, 0},            {"12.", false, 0},        {"1,2.50", false, 0},
  };
  for (const auto& c : cases) {
    int64_t cents = -1;
    EXPECT_EQ(ParseStatementAmount(c.text, &cents), c.ok) << c.text;
    // For a refused text only the return value is checked; nothing is asked of the cents then.
    if (c.ok) {
      EXPECT_EQ(cents, c.cents) << c.text;
    }
  }
}

// Reads a statement and, without an error pointer, expects that to succeed. With one, the caller
// gets the message, or an empty string on success, so a case that should fail but passes shows up
// as a mismatch.
Statement Read(const std::string& text, const std::string& columns = "", DateFormat format = DateFormat::kDetect,
               std::string* error = nullptr) {
  CsvStatementOptions options;
  std::string problem;
  if (!columns.empty()) {
    // EXPECT rather than ASSERT, because gtest's fatal assertions cannot be used in a function
    // that returns a value.
    EXPECT_TRUE(ParseCsvColumns(columns, &options.columns, &problem)) << problem;
  }
  options.date_format = format;
  Statement s;
  const bool ok = ReadCsvStatement(text, options, &s, &problem);
  if (error) {
    *error = ok ? "" : problem;
  } else {
    EXPECT_TRUE(ok) << problem;
  }
  return s;
}

TEST(CsvStatement, ColumnsByTheirHeaderOrByNumber) {
  // The header's own words.
  Statement s = Read("Date,Description,Amount,Check,Memo\r\n"
                     "2024-03-01,\"Corner Grocery, Elm St\",-12.50,,card 1234\r\n"
                     "\r\n"
                     "2024-03-02,City Power,-84.37,0001003,\r\n");
  // Fatal, since the checks below index into the lines.
  ASSERT_EQ(s.lines.size(), 2u);
  EXPECT_EQ(s.lines[0].where, "line 2");
  EXPECT_EQ(s.lines[0].date, DayNumber(2024, 3, 1));
  EXPECT_EQ(s.lines[0].amount_cents, -1250);
  EXPECT_EQ(s.lines[0].description, "Corner Grocery, Elm St");
  EXPECT_EQ(s.lines[0].memo, "card 1234");
  EXPECT_EQ(s.lines[0].check_no, "");
  EXPECT_EQ(s.lines[1].where, "line 4");
  EXPECT_EQ(s.lines[1].check_no, "1003");

  // Named by --columns (header names in any letter case, or numbers), a
  // ';' file with debit and credit columns.
  s = Read("Buchung;Text;Soll;Haben\n01.03.2024;Miete;850,00;\n15.03.2024;Gehalt;;2.100,00\n02.03.2024;Bank;-5,00;\n",
           "date=buchung,description=2,debit=SOLL,credit=4");
  ASSERT_EQ(s.lines.size(), 3u);
  EXPECT_EQ(s.lines[0].date, DayNumber(2024, 3, 1));
  EXPECT_EQ(s.lines[0].amount_cents, -85000);
  EXPECT_EQ(s.lines[1].amount_cents, 210000);
  EXPECT_EQ(s.lines[2].amount_cents, -500);  // a debit written with its sign
  EXPECT_EQ(s.lines[1].description, "Gehalt");
}

TEST(CsvStatement, TheDateFormatIsGivenOrTheOnlyOneThatFits) {
  // 14 cannot be a month, so the first row rules out day-first dates, and 3/4/2024 in the second
  // is then read as March 4.
  const std::string us = "Date,Description,Amount\n03/14/2024,a,1\n3/4/2024,b,1\n";
  Statement s = Read(us);
  EXPECT_EQ(s.lines[0].date, DayNumber(2024, 3, 14));
  EXPECT_EQ(s.lines[1].date, DayNumber(2024, 3, 4));
  // No number here is above 12, so detection has nothing to decide by and must refuse rather than
  // pick one. Given the format, the same text reads as April 3.
  const std::string either = "Date,Description,Amount\n03/04/2024,a,1\n05/06/2024,b,1\n";
  std::string error;
  Read(either, "", DateFormat::kDetect, &error);
  EXPECT_EQ(error, "every date fits both MM/DD/YYYY and DD.MM.YYYY: say which with --date-format");
  s = Read(either, "", DateFormat::kDayMonthYear);
  EXPECT_EQ(s.lines[0].date, DayNumber(2024, 4, 3));
  // The separator does not decide the format: 04/03/2024 is read as March 4 because 14.03.2024
  // only fits with the day first.
  s = Read("Date,Description,Amount\n14.03.2024,a,1\n04/03/2024,b,1\n");
  EXPECT_EQ(s.lines[1].date, DayNumber(2024, 3, 4));
}

TEST(CsvStatement, ABadRowOrAMissingColumnIsNamed) {
  const struct {
    const char* what;
    const char* text;
    const char* columns;
    const char* error;
  } cases[] = {
      {"a bad date", "Date,Description,Amount\n2024-03-01,a,1\n2024-02-30,b,1\n", "",
       "line 3: the date \"2024-02-30\" is not a date of the form YYYY-MM-DD"},
      {"dates of no one format", "Date,Description,Amount\n2024-03-01,a,1\n03/01/2024,b,1\n2024-03-02,c,1\n", "",
       "line 3: the date \"03/01/2024\" is not a date of the form YYYY-MM-DD"},
      {"a bad amount", "Date,Description,Amount\n2024-03-01,a,12.50\n2024-03-01,b,twelve\n", "",
       "line 3: the amount \"twelve\" is not an amount"},
      {"an empty amount", "Date,Description,Amount\n2024-03-01,a,\n", "", "line 2: the amount is empty"},
      {"a short row", "Date,Description,Amount\n2024-03-01,a\n", "",
       "line 2: no amount (the row has 2 fields, the amount is in column 3)"},
      {"both debit and credit", "Date,Description,Debit,Credit\n2024-03-01,a,1,2\n", "",
       "line 2: it has both a debit and a credit"},
      {"a check number that is no number", "Date,Description,Amount,Check\n2024-03-01,a,1,A12\n", "",
       "line 2: the check number \"A12\" is not a number"},
      {"a malformed record", "Date,Description,Amount\n2024-03-01,\"a,1\n", "", "line 2: a quoted field is not closed"},
      {"no amount column", "Date,Description,Value\n2024-03-01,a,1\n", "",
       "the header has no column 'amount' (nor 'debit' and 'credit'): name it with --columns amount=COLUMN, or "
       "debit=COLUMN,credit=COLUMN (the header has Date, Description, Value)"},
      {"a named column missing", "Date,Description,Amount\n", "description=Payee",
       "the header has no column named 'Payee' (description); it has Date, Description, Amount"},
      {"a column number too high", "Date,Description,Amount\n", "amount=7",
       "column 7 (amount) is beyond the header's 3 columns"},
      {"an empty file", "", "", "the file is empty"},
  };
  for (const auto& c : cases) {
    std::string error;
    Read(c.text, c.columns, DateFormat::kDetect, &error);
    EXPECT_EQ(error, c.error) << c.what;
  }
  CsvColumns columns;
  std::string error;
  EXPECT_FALSE(ParseCsvColumns("date=1,payee=2", &columns, &error));
  EXPECT_EQ(error, "--columns: unknown role 'payee' (roles: date, amount, description, debit, credit, check, memo)");
  // An amount column excludes debit and credit columns, and a role without "=COLUMN" is refused.
  // Only the refusal is checked, not its wording.
  EXPECT_FALSE(ParseCsvColumns("amount=3,debit=4", &columns, &error));
  EXPECT_FALSE(ParseCsvColumns("date", &columns, &error));
}

}  // namespace
}  // namespace bramble
