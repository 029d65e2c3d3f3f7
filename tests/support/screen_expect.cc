/*
 * Checks a text screen against the text or colours a test expects, and on failure draws both with
 * the differing cells marked. ScreenShows cuts each row into cells with Cells, pads both sides to
 * full width and compares glyph by glyph; ColoursShow compares attribute bytes through a legend
 * instead. Both fill a grid of flags and a count, and Report turns these into the message. The
 * flags are 0-based, while the row numbers printed and the arguments to Attr and Text start at 1.
 */
#include "tests/support/screen_expect.h"

#include <sstream>

#include "platform/video_buffer.h"

namespace bramble::testing_support {
namespace {

constexpr int kRows = VideoBuffer::kRows, kCols = VideoBuffer::kCols;

// Row r (0-based) of the expected screen, cell by cell, padded to 80.
std::vector<std::string> ExpectedRow(const std::vector<std::string>& lines, int r) {
  std::vector<std::string> cells = Cells(lines[static_cast<size_t>(r)]);
  // Also cuts a line that is too long, so ScreenShows measures the uncut line itself before it
  // relies on the padded row.
  cells.resize(kCols, " ");
  return cells;
}

std::string Join(const std::vector<std::string>& cells) {
  std::string s;
  for (const std::string& c : cells) s += c;
  return s;
}

// The marker line under a row: '^' under each differing cell.
std::string Marks(const std::vector<bool>& differs) {
  // Three blanks match the margin Numbered puts before the text, two digits and a bar, so a
  // difference in column 2 gets its '^' after four blanks. If Numbered changes its width, this
  // must change too.
  std::string s = "   ";
  for (int c = 0; c < kCols; ++c) s += differs[static_cast<size_t>(c)] ? '^' : ' ';
  while (!s.empty() && s.back() == ' ') s.pop_back();
  return s;
}

std::string Numbered(int row, const std::string& text) {
  std::ostringstream out;
  out.width(2);
  out << row;
  return out.str() + "|" + text + "|";
}

// The report of a failed comparison: the rows of both sides, markers
// under every row that differs.
::testing::AssertionResult Report(const char* what, const std::vector<std::string>& want,
                                  const std::vector<std::string>& got, const std::vector<std::vector<bool>>& diff,
                                  int count) {
  std::ostringstream out;
  out << count << " " << what << " differ (marked ^)\nexpected:\n";
  for (int r = 0; r < kRows; ++r) out << Numbered(r + 1, want[static_cast<size_t>(r)]) << "\n";
  out << "actual:\n";
  for (int r = 0; r < kRows; ++r) {
    out << Numbered(r + 1, got[static_cast<size_t>(r)]) << "\n";
    const std::string marks = Marks(diff[static_cast<size_t>(r)]);
    if (marks.find('^') != std::string::npos) out << marks << "\n";
  }
  return ::testing::AssertionFailure() << out.str();
}

}  // namespace

std::vector<std::string> Cells(const std::string& utf8) {
  std::vector<std::string> cells;
  for (size_t i = 0; i < utf8.size();) {
    const auto b = static_cast<uint8_t>(utf8[i]);
    // The lead byte alone gives the length: the corner ╔ starts with 0xE2, so it takes 3 bytes,
    // and "╔A" becomes two cells of 3 and 1 bytes. Continuation bytes are not checked; a sequence
    // cut off at the end gives a shorter last cell, because substr stops at the end of the text.
    const size_t n = b < 0x80 ? 1 : b < 0xE0 ? 2 : b < 0xF0 ? 3 : 4;
    cells.push_back(utf8.substr(i, n));
    i += n;
  }
  return cells;
}

::testing::AssertionResult ScreenShows(const HeadlessDisplay& display, const std::vector<std::string>& lines) {
  return ScreenShows(display.Lines(), lines);
}

std::vector<std::string> BlankBelow(std::vector<std::string> lines) {
  // A list longer than the screen is cut here, so ScreenShows cannot report the surplus lines.
  lines.resize(kRows);
  return lines;
}

::testing::AssertionResult ScreenShows(const std::vector<std::string>& rows, const std::vector<std::string>& lines) {
  if (lines.size() != kRows) return ::testing::AssertionFailure() << lines.size() << " lines given, 25 expected";
  if (rows.size() != kRows) return ::testing::AssertionFailure() << rows.size() << " rows on the screen, 25 expected";
  std::vector<std::string> want, got;
  std::vector<std::vector<bool>> diff(kRows, std::vector<bool>(kCols));
  int count = 0;
  for (int r = 0; r < kRows; ++r) {
    const std::vector<std::string> expected = ExpectedRow(lines, r);
    if (Cells(lines[static_cast<size_t>(r)]).size() > kCols)
      return ::testing::AssertionFailure() << "line " << r + 1 << " is longer than 80 cells";
    std::vector<std::string> actual = Cells(rows[static_cast<size_t>(r)]);
    actual.resize(kCols, " ");
    for (int c = 0; c < kCols; ++c) {
      if (actual[static_cast<size_t>(c)] != expected[static_cast<size_t>(c)]) {
        diff[static_cast<size_t>(r)][static_cast<size_t>(c)] = true;
        ++count;
      }
    }
    want.push_back(Join(expected));
    got.push_back(Join(actual));
  }
  if (count == 0) return ::testing::AssertionSuccess();
  return Report("cells", want, got, diff, count);
}

::testing::AssertionResult ColoursShow(const HeadlessDisplay& display, const std::vector<std::string>& letters,
                                       const std::map<char, uint8_t>& legend) {
  if (letters.size() != kRows) return ::testing::AssertionFailure() << letters.size() << " lines given, 25 expected";
  // The actual screen in the legend's letters ('?' for an attribute it
  // does not name).
  std::map<uint8_t, char> letter_of;
  // emplace keeps the first entry, so when two letters share an attribute the actual screen shows
  // the one that sorts first. The comparison below uses attributes, so either letter still
  // matches.
  for (const auto& [letter, attr] : legend) letter_of.emplace(attr, letter);
  std::vector<std::string> want, got;
  std::vector<std::vector<bool>> diff(kRows, std::vector<bool>(kCols));
  int count = 0;
  for (int r = 0; r < kRows; ++r) {
    std::string expected = letters[static_cast<size_t>(r)];
    expected.resize(kCols, ' ');
    std::string actual;
    for (int c = 0; c < kCols; ++c) {
      const uint8_t attr = display.Attr(r + 1, c + 1);
      const auto named = letter_of.find(attr);
      actual += named != letter_of.end() ? named->second : '?';
      const char want_letter = expected[static_cast<size_t>(c)];
      const auto wanted = legend.find(want_letter);
      // Skipped cells have already added their letter to the actual row, which is therefore
      // complete in the report. A letter missing from the legend is skipped as well, so a mistyped
      // letter checks nothing.
      if (want_letter == ' ' || want_letter == '.' || wanted == legend.end()) continue;
      if (wanted->second != attr) {
        diff[static_cast<size_t>(r)][static_cast<size_t>(c)] = true;
        ++count;
      }
    }
    want.push_back(expected);
    got.push_back(actual);
  }
  if (count == 0) return ::testing::AssertionSuccess();
  std::ostringstream legend_text;
  // The cast to int makes the attribute print as a number, such as r=4f; a uint8_t would be
  // written as a character.
  for (const auto& [letter, attr] : legend) legend_text << " " << letter << "=" << std::hex << int(attr);
  return Report("colours", want, got, diff, count) << "legend:" << legend_text.str() << " ?=other\n";
}

std::string ScreenDump(const HeadlessDisplay& display) {
  std::string s;
  for (int r = 1; r <= kRows; ++r) s += Numbered(r, display.Text(r)) + "\n";
  return s;
}

}  // namespace bramble::testing_support
