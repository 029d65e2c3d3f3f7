/*
 * Turns a help source text into the bytes of a help file. Parsing cuts the text into lines and
 * directives and fills a list of topics, each starting from a copy of the current default style. A
 * second pass registers the topic names, and only then is each topic drawn on a character image,
 * its links checked against those names, and the result packed into a record. The finished file is
 * a six-byte header, the records in source order, and a directory of names and offsets. The first
 * error ends the work and is kept with its source line number.
 */
#include "tools/help_compiler.h"

#include <cstdint>
#include <map>
#include <optional>
#include <vector>

#include "platform/cp437.h"

namespace bramble {
namespace {

enum class Frame { kNone, kSingle, kDouble };

// Settings a topic takes from the defaults unless it gives its own.
struct Style {
  // Zero rows means no 'size' was given, which Record refuses; the directive sets both values or
  // fails.
  int rows = 0, cols = 0;
  // The place below counts only while this is true; 'place field' clears it and leaves the old
  // numbers standing.
  bool fixed = false;
  int row = 0, col = 0;
  uint8_t colour = 0x70;
  Frame frame = Frame::kDouble;
  uint8_t frame_colour = 0x70;
  uint8_t link_normal = 0x70, link_highlight = 0x1F;
  std::string footer;  // CP437
};

// The line number travels with the text because rows are laid out after parsing, when an error
// must still point at the source.
struct SourceLine {
  int number = 0;
  std::string text;  // UTF-8, after the '|'
};

struct Topic {
  int line = 0;
  std::string name;  // upper case, unpadded
  Style style;
  std::string title;  // CP437
  bool has_next = false;
  std::string next_target;
  // Upper-cased hot key; without an explicit one it is the first letter of the target's name.
  char next_key = 0;
  int next_line = 0;
  std::vector<SourceLine> rows;
};

// In the record the character and attribute go into one stream and the options into another.
struct Cell {
  uint8_t ch = ' ';
  uint8_t attr = 0x70;
  uint8_t options = 0;
};

// Row and column count from 1 at the window's corner, frame included, and the length is in screen
// cells. The line serves error messages only and is not written to the file.
struct Link {
  int row = 0, col = 0, length = 0;
  char key = 0;
  std::string target;
  int line = 0;
};

char Upper(char c) { return c >= 'a' && c <= 'z' ? static_cast<char>(c - 'a' + 'A') : c; }

// Splits a directive line into words; "quoted text" is one word. nullopt
// for a quote without its end.
std::optional<std::vector<std::string>> Words(std::string_view line) {
  std::vector<std::string> words;
  size_t i = 0;
  while (i < line.size()) {
    if (line[i] == ' ' || line[i] == '\t') {
      ++i;
    } else if (line[i] == '"') {
      // A quote has no escape, and it opens a quoted word only where a word begins: ab"c is one
      // plain word. Two quotes in a row give an empty word, which still counts as an operand.
      const size_t end = line.find('"', i + 1);
      if (end == std::string_view::npos) return std::nullopt;
      words.emplace_back(line.substr(i + 1, end - i - 1));
      i = end + 1;
    } else {
      size_t end = i;
      while (end < line.size() && line[end] != ' ' && line[end] != '\t') ++end;
      words.emplace_back(line.substr(i, end - i));
      i = end;
    }
  }
  return words;
}

// Returns -1 for a character that is no hex digit, so callers must test the sign before using the
// value.
int HexDigit(char c) {
  if (c >= '0' && c <= '9') return c - '0';
  c = Upper(c);
  return c >= 'A' && c <= 'F' ? c - 'A' + 10 : -1;
}

// Box characters: corners, horizontal, vertical, and the ends of the
// dividing line above the footer, for single and double frames.
struct BoxSet {
  uint8_t tl, tr, bl, br, h, v, div_left, div_right;
};
constexpr BoxSet kSingleBox{0xDA, 0xBF, 0xC0, 0xD9, 0xC4, 0xB3, 0xC3, 0xB4};
constexpr BoxSet kDoubleBox{0xC9, 0xBB, 0xC8, 0xBC, 0xCD, 0xBA, 0xC7, 0xB6};

// A window of cells stored row by row, addressed from (1, 1). Put does not check its coordinates;
// callers must have proved that they lie inside the window.
class Image {
 public:
  Image(int rows, int cols, uint8_t attr)
      : cols_(cols), cells_(static_cast<size_t>(rows) * static_cast<size_t>(cols)) {
    for (Cell& c : cells_) c.attr = attr;
  }
  void Put(int row, int col, uint8_t ch, uint8_t attr, uint8_t options = 0) {
    // In a window 40 columns wide, row 2 column 3 is cell 1 * 40 + 2 = 42.
    cells_[static_cast<size_t>((row - 1) * cols_ + (col - 1))] = {ch, attr, options};
  }
  void Text(int row, int col, std::string_view cp437, uint8_t attr) {
    for (size_t i = 0; i < cp437.size(); ++i) {
      Put(row, col + static_cast<int>(i), static_cast<uint8_t>(cp437[i]), attr);
    }
  }
  const std::vector<Cell>& cells() const { return cells_; }

 private:
  int cols_;
  std::vector<Cell> cells_;
};

// Writes the low byte first and drops whatever lies above 16 bits, so callers check sizes
// beforehand.
void Append16(std::string* out, uint32_t v) {
  out->push_back(static_cast<char>(v & 0xFF));
  out->push_back(static_cast<char>(v >> 8 & 0xFF));
}

void Append32(std::string* out, uint32_t v) {
  Append16(out, v & 0xFFFF);
  Append16(out, v >> 16);
}

// The resize would also cut a longer name; TopicName has already held names to 8 characters, so
// here it only pads.
void AppendName(std::string* out, const std::string& name) {
  std::string padded = name;
  padded.resize(8, ' ');
  out->append(padded);
}

// One compilation. Every step returns false after recording the first
// error, which ends the compilation.
class Compiler {
 public:
  bool Run(std::string_view source, std::string* file);
  const HelpCompileError& error() const { return error_; }

 private:
  // Returning false lets a caller record the error and leave in one statement.
  bool Fail(int line, std::string message) {
    error_ = {line, std::move(message)};
    return false;
  }
  bool Parse(std::string_view source);
  bool Directive(const std::vector<std::string>& w, int line, bool* in_topic, Style* defaults, bool* in_text);
  bool StyleDirective(const std::vector<std::string>& w, int line, Style* s, bool* taken);
  bool Need(const std::vector<std::string>& w, size_t count, int line);
  bool Number(const std::string& word, int low, int high, int line, int* v);
  bool Attribute(std::string_view word, int line, uint8_t* attr);
  bool TopicName(std::string_view word, int line, std::string* name);
  bool Cp437(char32_t cp, int line, uint8_t* byte);
  bool ToCp437(std::string_view utf8, int line, std::string* out);
  bool LayRow(const SourceLine& src, int row, int col, int limit, const Style& s, Image* image,
              std::vector<Link>* links);
  bool Record(const Topic& t, std::string* record);

  HelpCompileError error_;
  // Source order is kept, and it sets the order of both the records and the directory.
  std::vector<Topic> topics_;
  // Upper-case topic name to the line of its 'topic' directive. Run fills it before the first
  // Record call.
  std::map<std::string, int> names_;
};

// The count includes the directive word itself, so a count of 3 is reported as 2 operands. The
// list must not be empty; Parse ensures that by skipping blank lines.
bool Compiler::Need(const std::vector<std::string>& w, size_t count, int line) {
  if (w.size() == count) return true;
  return Fail(line, "'" + w[0] + "' takes " + std::to_string(count - 1) + " operand(s)");
}

bool Compiler::Number(const std::string& word, int low, int high, int line, int* v) {
  // Three digits at most keep the value at 999 or below, so the sum cannot overflow. Signs fail
  // the digit test.
  if (word.empty() || word.size() > 3) return Fail(line, "expected a number, got '" + word + "'");
  *v = 0;
  for (char c : word) {
    if (c < '0' || c > '9') return Fail(line, "expected a number, got '" + word + "'");
    *v = *v * 10 + (c - '0');
  }
  if (*v < low || *v > high) {
    return Fail(line, word + " is outside " + std::to_string(low) + "-" + std::to_string(high));
  }
  return true;
}

bool Compiler::Attribute(std::string_view word, int line, uint8_t* attr) {
  if (word.size() != 2 || HexDigit(word[0]) < 0 || HexDigit(word[1]) < 0) {
    return Fail(line, "expected an attribute of two hex digits, got '" + std::string(word) + "'");
  }
  *attr = static_cast<uint8_t>(HexDigit(word[0]) * 16 + HexDigit(word[1]));
  return true;
}

// Folds the name to upper case, which makes both the duplicate check and the link lookup blind to
// letter case.
bool Compiler::TopicName(std::string_view word, int line, std::string* name) {
  if (word.empty() || word.size() > 8) return Fail(line, "a topic name has 1-8 characters");
  name->clear();
  for (char c : word) {
    // Blanks are refused because names are blank padded in the file. The cast makes bytes from
    // 0x80 up fail the upper bound whether or not char is signed.
    if (static_cast<uint8_t>(c) <= ' ' || static_cast<uint8_t>(c) >= 0x7F) {
      return Fail(line, "a topic name is printable ASCII");
    }
    name->push_back(Upper(c));
  }
  return true;
}

bool Compiler::Cp437(char32_t cp, int line, uint8_t* byte) {
  const int b = UnicodeToCp437(cp);
  if (b < 0) return Fail(line, "a character that code page 437 does not have");
  *byte = static_cast<uint8_t>(b);
  return true;
}

bool Compiler::ToCp437(std::string_view utf8, int line, std::string* out) {
  const auto cps = Utf8CodePoints(utf8);
  if (!cps) return Fail(line, "text that is not UTF-8");
  out->clear();
  // Each code point becomes exactly one byte, so the size of the result is its width in cells; the
  // centring in Record depends on that.
  for (char32_t cp : *cps) {
    uint8_t b = 0;
    if (!Cp437(cp, line, &b)) return false;
    out->push_back(static_cast<char>(b));
  }
  return true;
}

// A false return means an error was recorded. A word that is no style directive returns true with
// *taken false, so that Directive can try its other words.
bool Compiler::StyleDirective(const std::vector<std::string>& w, int line, Style* s, bool* taken) {
  const std::string& d = w[0];
  *taken = true;
  if (d == "size") {
    // The minimum of 3 rows and 10 columns leaves an inner area even inside a frame; the maximum
    // is the 25 by 80 screen.
    return Need(w, 3, line) && Number(w[1], 3, 25, line, &s->rows) && Number(w[2], 10, 80, line, &s->cols);
  }
  if (d == "place") {
    // This form has one operand, so it must be recognised before the check for two below.
    if (w.size() == 2 && w[1] == "field") {
      s->fixed = false;
      return true;
    }
    s->fixed = true;
    return Need(w, 3, line) && Number(w[1], 1, 25, line, &s->row) && Number(w[2], 1, 80, line, &s->col);
  }
  if (d == "colour") return Need(w, 2, line) && Attribute(w[1], line, &s->colour);
  if (d == "frame") {
    if (!Need(w, 3, line)) return false;
    if (w[1] == "single") s->frame = Frame::kSingle;
    else if (w[1] == "double") s->frame = Frame::kDouble;
    else if (w[1] == "none") s->frame = Frame::kNone;
    else return Fail(line, "a frame is single, double or none");
    // The attribute is required for 'none' as well, since the operand count was checked for every
    // kind of frame.
    return Attribute(w[2], line, &s->frame_colour);
  }
  if (d == "links") {
    return Need(w, 3, line) && Attribute(w[1], line, &s->link_normal) &&
           Attribute(w[2], line, &s->link_highlight);
  }
  if (d == "footer") return Need(w, 2, line) && ToCp437(w[1], line, &s->footer);
  *taken = false;
  return true;
}

// The topic being read is always the last of topics_.
bool Compiler::Directive(const std::vector<std::string>& w, int line, bool* in_topic, Style* defaults,
                         bool* in_text) {
  Topic* t = *in_topic ? &topics_.back() : nullptr;
  if (w[0] == "topic") {
    if (t) return Fail(line, "'topic' inside a topic (missing 'end')");
    if (!Need(w, 2, line)) return false;
    topics_.push_back(Topic{});
    // The pointer is taken after the push, because growing the vector may move the topics.
    t = &topics_.back();
    *in_topic = true;
    t->line = line;
    // The defaults are copied as they stand now: a style directive after this topic's 'end'
    // affects later topics only.
    t->style = *defaults;
    *in_text = false;
    return TopicName(w[1], line, &t->name);
  }
  if (w[0] == "end") {
    if (!t) return Fail(line, "'end' outside a topic");
    *in_topic = false;
    *in_text = false;
    return true;
  }
  bool taken = false;
  // The same directives serve both levels: inside a topic they change that topic alone, outside
  // they change the defaults.
  if (!StyleDirective(w, line, t ? &t->style : defaults, &taken)) return false;
  if (taken) return true;
  if (!t) return Fail(line, "'" + w[0] + "' outside a topic");
  // Text mode lasts until 'end'. Lines that do not start with a bar are still read as directives,
  // so a style may be set between rows.
  if (w[0] == "text") {
    *in_text = true;
    return Need(w, 1, line);
  }
  if (w[0] == "title") return Need(w, 2, line) && ToCp437(w[1], line, &t->title);
  if (w[0] == "next") {
    if (w.size() != 2 && w.size() != 3) return Fail(line, "'next' takes a topic and an optional key");
    if (w.size() == 3 && w[2].size() != 1) return Fail(line, "a hot key is one letter");
    t->has_next = true;
    // For an empty name this reads the string's terminating zero, and TopicName below then refuses
    // the name. 'next Intro' gives the key I, 'next Intro n' gives N.
    t->next_key = Upper(w.size() == 3 ? w[2][0] : w[1][0]);
    t->next_line = line;
    return TopicName(w[1], line, &t->next_target);
  }
  return Fail(line, "unknown directive '" + w[0] + "'");
}

bool Compiler::Parse(std::string_view source) {
  Style defaults;
  bool in_topic = false, in_text = false;
  int number = 0;
  size_t start = 0;
  while (start < source.size()) {
    size_t end = source.find('\n', start);
    if (end == std::string_view::npos) end = source.size();
    std::string_view raw = source.substr(start, end - start);
    // When the last line has no newline this moves past the end of the source, which stops the
    // loop.
    start = end + 1;
    ++number;
    // Sources with CR LF line ends would otherwise carry the CR into the text rows.
    if (!raw.empty() && raw.back() == '\r') raw.remove_suffix(1);
    const size_t first = raw.find_first_not_of(" \t");
    if (first == std::string_view::npos) continue;
    const std::string_view line = raw.substr(first);
    // Comes before the text test, so comments work between rows. A row that shows a '#' has its
    // bar first and is not affected.
    if (line[0] == '#') continue;
    // Indentation before the bar is dropped and blanks after it are kept. The row skips Words, so
    // quotes in it are ordinary characters.
    if (in_text && line[0] == '|') {
      topics_.back().rows.push_back({number, std::string(line.substr(1))});
      continue;
    }
    const auto words = Words(line);
    if (!words) return Fail(number, "a quoted text without its closing quote");
    if (!Directive(*words, number, &in_topic, &defaults, &in_text)) return false;
  }
  // Reported at the 'topic' line, since the end of the source says nothing about which topic was
  // left open.
  if (in_topic) return Fail(topics_.back().line, "topic " + topics_.back().name + " has no 'end'");
  if (topics_.empty()) return Fail(0, "the source has no topic");
  return true;
}

// Lays one row of text with its markup, adding the links in it.
bool Compiler::LayRow(const SourceLine& src, int row, int col, int limit, const Style& s, Image* image,
                      std::vector<Link>* links) {
  const auto cps = Utf8CodePoints(src.text);
  if (!cps) return Fail(src.number, "text that is not UTF-8");
  int at = col;
  // Every character of the row passes through here. The limit is the last usable column, and it is
  // tested before the write because Image::Put does not test it.
  auto put = [&](char32_t cp, uint8_t attr, uint8_t options) {
    if (at > limit) return Fail(src.number, "the row is wider than the window");
    uint8_t b = 0;
    if (!Cp437(cp, src.number, &b)) return false;
    image->Put(row, at++, b, attr, options);
    return true;
  };
  const std::u32string& t = *cps;
  for (size_t i = 0; i < t.size(); ++i) {
    // A doubled brace prints one: for "a{{b" the index moves to the second brace, which is then
    // laid as text. A '}' outside markup is plain text too.
    if (t[i] != U'{' || (i + 1 < t.size() && t[i + 1] == U'{')) {
      if (t[i] == U'{') ++i;
      if (!put(t[i], s.colour, 0)) return false;
      continue;
    }
    // The first '}' ends the markup, so neither a span nor a link can contain one.
    const size_t close = t.find(U'}', i);
    if (close == std::u32string::npos) return Fail(src.number, "a '{' without its '}'");
    const std::u32string inner = t.substr(i + 1, close - i - 1);
    // The loop's own increment then steps past the closing brace.
    i = close;
    if (!inner.empty() && inner[0] == U'=') {
      const size_t colon = inner.find(U':');
      // In "=1F:text" the colon is at index 3, in "=1Fr:text" at index 4; a missing colon is
      // neither. The 0x7E tests precede the narrowing to char, which could otherwise turn U+0141
      // into the hex digit A.
      if ((colon != 3 && colon != 4) || (colon == 4 && inner[3] != U'r') || inner[1] > 0x7E || inner[2] > 0x7E) {
        return Fail(src.number, "a colour span is {=AA:text} or {=AAr:text}");
      }
      uint8_t attr = 0;
      const char hex[2] = {static_cast<char>(inner[1]), static_cast<char>(inner[2])};
      if (!Attribute(std::string_view(hex, 2), src.number, &attr)) return false;
      const uint8_t options = colon == 4 ? 0x40 : 0;
      for (size_t k = colon + 1; k < inner.size(); ++k) {
        if (!put(inner[k], attr, options)) return false;
      }
      continue;
    }
    // The last '>' divides text from target, so the text may hold others: {a>b>MAIN} shows "a>b".
    // An arrow at index 0 would leave a link without text.
    const size_t arrow = inner.rfind(U'>');
    if (arrow == std::u32string::npos || arrow == 0) return Fail(src.number, "a link is {text>TOPIC}");
    std::string target;
    for (size_t k = arrow + 1; k < inner.size(); ++k) {
      if (inner[k] > 0x7E) return Fail(src.number, "a topic name is printable ASCII");
      target.push_back(static_cast<char>(inner[k]));
    }
    Link link;
    // For "MAIN/x" the slash is at 4 and the size is 6, so exactly one character follows; the key
    // becomes X and the target is cut to MAIN.
    const size_t slash = target.find('/');
    if (slash != std::string::npos) {
      if (slash + 2 != target.size()) return Fail(src.number, "a hot key is one letter");
      link.key = Upper(target[slash + 1]);
      target.resize(slash);
    } else {
      // Without an explicit key the first character of the link text serves; a non-ASCII one gives
      // 0.
      link.key = inner[0] <= 0x7E ? Upper(static_cast<char>(inner[0])) : 0;
    }
    if (!TopicName(target, src.number, &link.target)) return false;
    link.row = row;
    // The position must be noted before the text is laid, as each character moves it on.
    link.col = at;
    link.length = static_cast<int>(arrow);
    link.line = src.number;
    for (size_t k = 0; k < arrow; ++k) {
      if (!put(inner[k], s.link_normal, 0)) return false;
    }
    links->push_back(link);
  }
  return true;
}

// The topic record of one topic.
bool Compiler::Record(const Topic& t, std::string* record) {
  const Style& s = t.style;
  if (s.rows == 0) return Fail(t.line, "topic " + t.name + " has no size");
  // The last row is row + rows - 1, so 6 rows placed at row 20 end exactly on row 25 and still
  // fit.
  if (s.fixed && (s.row + s.rows - 1 > 25 || s.col + s.cols - 1 > 80)) {
    return Fail(t.line, "topic " + t.name + " does not fit on the screen at its place");
  }
  Image image(s.rows, s.cols, s.colour);
  const bool framed = s.frame != Frame::kNone;
  // A frame takes one cell on each side: a framed window of 10 by 40 has inner rows 2-9 and
  // columns 2-39, an inner width of 38.
  const int inner_top = framed ? 2 : 1, inner_bottom = framed ? s.rows - 1 : s.rows;
  const int inner_left = framed ? 2 : 1, inner_right = framed ? s.cols - 1 : s.cols;
  const int inner_width = inner_right - inner_left + 1;
  int last_text_row = inner_bottom;
  if (framed) {
    const BoxSet& b = s.frame == Frame::kSingle ? kSingleBox : kDoubleBox;
    for (int c = 2; c < s.cols; ++c) {
      image.Put(1, c, b.h, s.frame_colour);
      image.Put(s.rows, c, b.h, s.frame_colour);
    }
    for (int r = 2; r < s.rows; ++r) {
      image.Put(r, 1, b.v, s.frame_colour);
      image.Put(r, s.cols, b.v, s.frame_colour);
    }
    image.Put(1, 1, b.tl, s.frame_colour);
    image.Put(1, s.cols, b.tr, s.frame_colour);
    image.Put(s.rows, 1, b.bl, s.frame_colour);
    image.Put(s.rows, s.cols, b.br, s.frame_colour);
    if (!s.footer.empty()) {
      // The divider and the footer take the two lowest inner rows, and a text row must remain
      // above them. With 5 rows, text is on row 2, the divider on 3 and the footer on 4; 4 rows
      // are too few.
      if (inner_bottom - 1 <= inner_top) return Fail(t.line, "no room for the footer");
      for (int c = 2; c < s.cols; ++c) image.Put(inner_bottom - 1, c, 0xC4, s.frame_colour);
      image.Put(inner_bottom - 1, 1, b.div_left, s.frame_colour);
      image.Put(inner_bottom - 1, s.cols, b.div_right, s.frame_colour);
    }
    // The title is set into the top border, so a topic without a frame shows none.
    if (!t.title.empty()) {
      const std::string title = " " + t.title + " ";
      const int len = static_cast<int>(title.size());
      if (len > inner_width) return Fail(t.line, "the title is wider than the window");
      // With an inner width of 38, "Index" and its two blanks take 7 cells and start at column 2 +
      // 31 / 2 = 17.
      image.Text(1, inner_left + (inner_width - len) / 2, title, s.frame_colour);
    }
  }
  if (!s.footer.empty()) {
    const int len = static_cast<int>(s.footer.size());
    if (len > inner_width) return Fail(t.line, "the footer is wider than the window");
    image.Text(inner_bottom, inner_left + (inner_width - len) / 2, s.footer, s.colour);
    // Without a frame there is no divider, so the footer costs the text one row instead of two.
    last_text_row = framed ? inner_bottom - 2 : inner_bottom - 1;
  }
  std::vector<Link> links;
  int row = inner_top;
  // Framed text keeps one blank cell from each border: a window 40 wide has text columns 3 to 38.
  const int text_col = framed ? inner_left + 1 : inner_left;
  const int text_limit = framed ? inner_right - 1 : inner_right;
  for (const SourceLine& line : t.rows) {
    if (row > last_text_row) return Fail(line.number, "more rows than the window holds");
    if (!LayRow(line, row, text_col, text_limit, s, &image, &links)) return false;
    ++row;
  }
  // The record has room for either a 'next' entry or a link list after its count byte, not for
  // both.
  if (t.has_next && !links.empty()) return Fail(t.next_line, "a topic with 'next' has no other links");
  // The count is stored plus one in a single byte, so 254 links give 255, the largest value that
  // fits.
  if (links.size() > 254) return Fail(t.line, "more than 254 links");
  // All names are known by now, so a link may point to a later topic or to its own.
  for (const Link& l : links) {
    if (!names_.count(l.target)) return Fail(l.line, "a link to topic " + l.target + ", which does not exist");
  }
  if (t.has_next && !names_.count(t.next_target)) {
    return Fail(t.next_line, "a link to topic " + t.next_target + ", which does not exist");
  }

  std::string cells, options;
  for (const Cell& c : image.cells()) {
    cells.push_back(static_cast<char>(c.ch));
    cells.push_back(static_cast<char>(c.attr));
    options.push_back(static_cast<char>(c.options));
  }
  // The encoder takes bytes in pairs and would leave out an odd last one: a window of 5 by 11 has
  // 55 option bytes, padded here to 56.
  if (options.size() % 2) options.push_back('\0');
  const std::string first = EncodeHelpCells(cells), second = EncodeHelpCells(options);
  // Both encoded lengths are stored in 16 bits at the head of the record.
  if (first.size() > 0xFFFF || second.size() > 0xFFFF) return Fail(t.line, "topic " + t.name + " is too large");

  std::string& r = *record;
  r.clear();
  Append16(&r, static_cast<uint32_t>(first.size()));
  Append16(&r, static_cast<uint32_t>(second.size()));
  Append16(&r, 0);
  r.push_back(static_cast<char>(s.rows));
  r.push_back(static_cast<char>(s.cols));
  // The top bit marks a fixed place; a row is at most 25 and leaves it clear, so row 5 is stored
  // as 0x85. Otherwise both place bytes are zero.
  r.push_back(static_cast<char>(s.fixed ? 0x80 | s.row : 0));
  r.push_back(static_cast<char>(s.fixed ? s.col : 0));
  if (t.has_next) {
    // A count of 1 marks a 'next' entry. It cannot be confused with a list, which stores 0 for no
    // links and 2 or more otherwise.
    r.push_back(1);
    r.push_back(static_cast<char>(s.link_normal));
    r.push_back(t.next_key);
    AppendName(&r, t.next_target);
  } else {
    r.push_back(static_cast<char>(links.empty() ? 0 : links.size() + 1));
    for (const Link& l : links) {
      // One list entry is 14 bytes: six single bytes and the padded name. The 'next' entry above
      // has no position and no highlight colour.
      r.push_back(static_cast<char>(l.row));
      r.push_back(static_cast<char>(l.col));
      r.push_back(static_cast<char>(l.length));
      r.push_back(static_cast<char>(s.link_highlight));
      r.push_back(static_cast<char>(s.link_normal));
      r.push_back(l.key);
      AppendName(&r, l.target);
    }
  }
  r += first;
  r += second;
  return true;
}

bool Compiler::Run(std::string_view source, std::string* file) {
  if (!Parse(source)) return false;
  // A separate pass before any record is built, so that links can be checked in either direction.
  // "Main" and "main" clash, as names are already folded.
  for (const Topic& t : topics_) {
    if (!names_.emplace(t.name, t.line).second) return Fail(t.line, "topic " + t.name + " is given twice");
  }
  std::string body, record;
  std::vector<uint32_t> offsets;
  for (const Topic& t : topics_) {
    if (!Record(t, &record)) return false;
    // Taken before the record is appended, and counted from the start of the file: the 6 covers
    // the signature and the directory offset, so the first topic is at 6.
    offsets.push_back(static_cast<uint32_t>(6 + body.size()));
    body += record;
  }
  std::string out;
  Append16(&out, 0x49DE);
  // Offset of the directory, which follows the last record. Its entries are 12 bytes each and run
  // to the end of the file; no count is stored.
  Append32(&out, static_cast<uint32_t>(6 + body.size()));
  out += body;
  for (size_t i = 0; i < topics_.size(); ++i) {
    AppendName(&out, topics_[i].name);
    Append32(&out, offsets[i]);
  }
  *file = std::move(out);
  return true;
}

}  // namespace

// Run-length encoding over two-byte units: a run becomes 0xFF, the unit and a count, while other
// units are copied as they are. An odd last byte is not encoded.
std::string EncodeHelpCells(std::string_view units) {
  std::string out;
  const size_t n = units.size() / 2;
  size_t i = 0;
  while (i < n) {
    const std::string_view unit = units.substr(2 * i, 2);
    // The count has one byte, so a run stops at 255: 300 equal units become runs of 255 and 45.
    size_t run = 1;
    while (i + run < n && run < 255 && units.substr(2 * (i + run), 2) == unit) ++run;
    // A run code takes 4 bytes, as much as two plain units, so it pays from three on. A unit whose
    // first byte is 0xFF must be coded even when single, or it would read as a run marker.
    if (run >= 3 || static_cast<uint8_t>(unit[0]) == 0xFF) {
      out.push_back(static_cast<char>(0xFF));
      out.append(unit);
      out.push_back(static_cast<char>(run));
    } else {
      // Of a pair only the first unit is written here; the next pass handles the second.
      run = 1;
      out.append(unit);
    }
    i += run;
  }
  return out;
}

// Sets *file only on success and *error only on failure. Each call needs a new Compiler, because
// topics and names are not cleared between runs.
bool CompileHelp(std::string_view source, std::string* file, HelpCompileError* error) {
  Compiler compiler;
  if (compiler.Run(source, file)) return true;
  *error = compiler.error();
  return false;
}

}  // namespace bramble
