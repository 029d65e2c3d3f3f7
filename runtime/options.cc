/*
 * Turns the program's arguments into settings in stages: CommandTail joins them into one string,
 * SplitItems cuts that string into items, and ParseCommandTail places the items in the raw table
 * and derives the settings from it. The quotes CommandTail adds are the ones SplitItems takes off,
 * so the two must agree on what separates items.
 */
#include "runtime/options.h"

#include <algorithm>
#include <cctype>
#include <cstring>

namespace bramble {
namespace {

constexpr size_t kMaxItems = 18;
constexpr size_t kMaxValue = 78;

// The index returned is also the option's slot in raw, so 'b' gives 2. strchr finds the
// terminating zero as well, which is why a zero character is ruled out.
int LetterIndex(char c) {
  const char* p = std::strchr(kOptionLetters, std::toupper(static_cast<unsigned char>(c)));
  return (p && c != '\0') ? static_cast<int>(p - kOptionLetters) : -1;
}

// Splits the tail into items; false when a 19th non-empty item begins.
bool SplitItems(const std::string& tail, std::vector<std::string>* items) {
  std::string s = tail;
  for (char& c : s)
    if (static_cast<unsigned char>(c) < 0x20) c = ' ';
  size_t i = 0;
  auto add = [&](std::string item) {
    // Empty items count towards the 18, but a further empty one is still accepted; only a
    // non-empty one makes the split fail.
    if (items->size() >= kMaxItems && !item.empty()) return false;
    items->push_back(std::move(item));
    return true;
  };
  bool pending_item = false;  // an item has begun since the last comma
  while (i < s.size()) {
    char c = s[i];
    if (c == ' ') {
      ++i;
      continue;
    }
    if (c == ',') {
      if (!pending_item && !add("")) return false;
      pending_item = false;
      ++i;
      continue;
    }
    std::string item;
    // A quote opens a quoted item only at the item's start; without a closing quote the item runs
    // to the end of the tail.
    if (c == '"') {
      size_t end = s.find('"', i + 1);
      item = s.substr(i + 1, end == std::string::npos ? std::string::npos : end - i - 1);
      i = end == std::string::npos ? s.size() : end + 1;
    } else {
      size_t end = s.find_first_of(" ,", i);
      item = s.substr(i, end == std::string::npos ? std::string::npos : end - i);
      i = end == std::string::npos ? s.size() : end;
    }
    if (!add(item)) return false;
    pending_item = true;
    // A comma right after an item ends that item, it makes no empty one.
    size_t j = i;
    while (j < s.size() && s[j] == ' ') ++j;
    // Taking the comma here makes "A,,B" three items, the middle one empty, while "A," stays one
    // item.
    if (j < s.size() && s[j] == ',') {
      pending_item = false;
      i = j + 1;
    }
  }
  return true;
}

bool Yes(const OptionValue& v) { return v.given && !v.value.empty() && std::toupper(static_cast<unsigned char>(v.value[0])) == 'Y'; }
bool NoOrBlank(const OptionValue& v) {
  if (!v.given) return false;
  if (v.value.empty() || v.value[0] == ' ') return true;
  return std::toupper(static_cast<unsigned char>(v.value[0])) == 'N';
}
bool GivenWithoutValue(const OptionValue& v) { return v.given && (v.value.empty() || v.value[0] == ' '); }

}  // namespace

std::string CommandTail(const std::vector<std::string>& args) {
  std::string tail;
  for (size_t i = 0; i < args.size(); ++i) {
    const std::string& a = args[i];
    if (i > 0) tail += ' ';
    // The shell took the quotes off an argument that holds a blank (or a
    // control character, which becomes one); they go back so that it stays
    // one item. Commas are left as typed: they separate items.
    const bool quote = a.empty() || std::any_of(a.begin(), a.end(), [](char c) {
      return static_cast<unsigned char>(c) <= ' ';
    });
    tail += quote ? '"' + a + '"' : a;
  }
  return tail;
}

ParseResult ParseCommandTail(const std::string& tail, RunOptions* o) {
  std::vector<std::string> items;
  if (!SplitItems(tail, &items)) return ParseResult::kTooMany;
  auto& raw = o->raw;
  std::vector<std::string> positional;
  for (const std::string& item : items) {
    if (!item.empty() && item[0] == '/') {
      for (size_t k = 1; k < item.size(); ++k)
        if (int i = LetterIndex(item[k]); i >= 0) raw[static_cast<size_t>(i)] = {true, ""};
    } else if (item.size() >= 2 && item[1] == '=' && LetterIndex(item[0]) >= 0) {
      raw[static_cast<size_t>(LetterIndex(item[0]))] = {true, item.substr(2, kMaxValue)};
    } else {
      positional.push_back(item);
    }
  }
  // Positional items wait until the lettered ones are placed, so a letter later in the tail still
  // reserves its slot: with "5 X=10 N", X is 10, V takes 5 and B takes N.
  size_t next = 0;
  for (const std::string& item : positional) {
    while (next < raw.size() && raw[next].given) ++next;
    if (next == raw.size()) break;
    raw[next] = {true, item.substr(0, kMaxValue)};
  }

  const OptionValue& x = raw[0];
  int minutes = 0;
  if (x.given) {
    std::string digits;
    for (char c : x.value) {
      if (!std::isdigit(static_cast<unsigned char>(c))) break;
      digits.push_back(c);
    }
    // Digits end at the first other character, so "15min" gives 15. More than four digits go
    // straight to 60, which keeps stoi from overflowing.
    if (!digits.empty()) minutes = digits.size() > 4 ? 60 : std::stoi(digits);
  }
  o->blank_minutes = minutes > 60 ? 60 : minutes;
  o->blank_ticks = o->blank_minutes * 1092;
  // From here on an unrecognised value keeps the default: V=Q leaves the sound on, B=Q leaves the
  // extended keyboard off.
  o->sound = !NoOrBlank(raw[1]);
  o->extended_keyboard = Yes(raw[2]) || GivenWithoutValue(raw[2]);
  o->numlock_allowed = !NoOrBlank(raw[3]);
  o->halt_pause = !NoOrBlank(raw[4]);
  o->fp_exceptions_halt = Yes(raw[5]) || GivenWithoutValue(raw[5]);
  o->stop_window = !(Yes(raw[6]) || GivenWithoutValue(raw[6]));
  o->snow_avoidance = !(Yes(raw[7]) || GivenWithoutValue(raw[7]));
  return ParseResult::kRun;
}

}  // namespace bramble
