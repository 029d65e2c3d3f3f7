/*
 * Pads, cuts and searches blank-filled text. CENTER, LEFT and UPPER let Width settle the result
 * length, from the operand or the text itself, and then Pad fills with blanks or cuts on the right
 * to reach it. SUB and CLIP apply the same kMaxIntermediate cap through Cut.
 */
#include "data/string_functions.h"

#include <algorithm>

#include "data/value.h"

namespace bramble {
namespace {

std::string Pad(std::string s, int width) {
  if (width < 0) return s;
  s.resize(static_cast<size_t>(width), ' ');
  return s;
}

int Width(std::string_view text, int width) {
  return std::min<int>(width < 0 ? static_cast<int>(text.size()) : width,
                       static_cast<int>(kMaxIntermediate));
}

std::string Cut(std::string_view s) { return std::string(s.substr(0, kMaxIntermediate)); }

}  // namespace

std::string CENTER(std::string_view text, int width) {
  const int w = Width(text, width);
  size_t first = text.find_first_not_of(' ');
  if (first == std::string_view::npos) return std::string(static_cast<size_t>(w), ' ');
  size_t last = text.find_last_not_of(' ');
  std::string_view core = text.substr(first, last - first + 1);
  // An odd blank goes to the left: "ab" in width 5 gets (5 - 2 + 1) / 2 = 2 leading blanks and one
  // trailing. A core wider than the field gets no lead and loses its right end.
  int lead = std::max(0, (w - static_cast<int>(core.size()) + 1) / 2);
  std::string out(static_cast<size_t>(lead), ' ');
  out.append(core);
  return Pad(std::move(out), w);
}

// With no width the result keeps the original length, so "  ab" becomes "ab  ".
std::string LEFT(std::string_view text, int width) {
  const int w = Width(text, width);
  size_t first = text.find_first_not_of(' ');
  std::string out = first == std::string_view::npos ? std::string() : std::string(text.substr(first));
  return Pad(std::move(out), w);
}

std::string UPPER(std::string_view text, int width) {
  std::string out(text);
  for (char& c : out)
    if (c >= 'a' && c <= 'z') c = static_cast<char>(c - 'a' + 'A');
  return Pad(std::move(out), Width(text, width));
}

std::string SUB(std::string_view text, int start, int length) {
  const int n = static_cast<int>(text.size());
  // In a text of 6, start -2 gives index 4, the fifth character; start 0 gives -1 and is raised to
  // the first.
  int from = start < 0 ? n + start : start - 1;  // 0-based
  if (from < 0) from = 0;
  std::string out;
  if (from < n) {
    // An omitted length takes one character, or none past the end; a given length is padded even
    // there.
    int count = length < 0 ? 1 : length;
    out = std::string(text.substr(static_cast<size_t>(from), static_cast<size_t>(std::max(0, count))));
  }
  return length < 0 ? Cut(out) : Pad(Cut(out), std::min(length, static_cast<int>(kMaxIntermediate)));
}

std::string CLIP(std::string_view text) {
  size_t last = text.find_last_not_of(' ');
  return last == std::string_view::npos ? std::string() : Cut(text.substr(0, last + 1));
}

int INSTRING(std::string_view part, std::string_view text, int step) {
  // Stepping by the part's length searches a list of equal-width entries: "cd" in "abcdef" matches
  // at position 2 and gives 2 / 2 + 1 = 2. An empty part makes the step 0, which the next line
  // raises to 1 before it is used as a divisor.
  if (step < 0) step = static_cast<int>(part.size());
  if (step == 0) step = 1;
  for (size_t pos = 0; pos + part.size() <= text.size(); pos += static_cast<size_t>(step)) {
    if (text.substr(pos, part.size()) == part) return static_cast<int>(pos) / step + 1;
  }
  return 0;
}

std::string CHR(int code) { return std::string(1, static_cast<char>(code & 0xFF)); }

}  // namespace bramble
