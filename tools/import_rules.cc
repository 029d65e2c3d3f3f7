/*
 * Splits a rule text into lines, turns each rule into a numbered pattern and account, and picks
 * the first rule whose pattern occurs in a description.
 */
#include "tools/import_rules.h"

#include <cctype>

namespace bramble {
namespace {

std::string_view Trim(std::string_view s) {
  while (!s.empty() && std::isspace(static_cast<unsigned char>(s.front()))) s.remove_prefix(1);
  while (!s.empty() && std::isspace(static_cast<unsigned char>(s.back()))) s.remove_suffix(1);
  return s;
}

// Letter case folded for ASCII letters; other characters (the bytes of
// UTF-8 sequences among them) compare as they are.
std::string Folded(std::string_view s) {
  std::string out(s);
  for (char& c : out) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
  return out;
}

}  // namespace

bool ParseImportRules(std::string_view text, std::vector<ImportRule>* rules, std::string* error) {
  rules->clear();
  // A leading UTF-8 byte order mark would otherwise become part of the first line, hiding a '#' or
  // joining the first pattern.
  if (text.starts_with("\xEF\xBB\xBF")) text.remove_prefix(3);
  int number = 0;
  while (!text.empty()) {
    const size_t end = text.find('\n');
    std::string_view line = Trim(text.substr(0, end));
    // Without a final newline end is npos, and end + 1 would wrap to 0 and yield the same line for
    // ever.
    text = end == std::string_view::npos ? std::string_view() : text.substr(end + 1);
    ++number;
    if (line.empty() || line.front() == '#') continue;
    // The first "=>" divides the line, so "a => b => c" gives pattern "a" and account "b => c".
    const size_t arrow = line.find("=>");
    const std::string at = "line " + std::to_string(number) + ": ";
    if (arrow == std::string_view::npos) {
      *error = at + "not a rule of the form PATTERN => ACCOUNT";
      return false;
    }
    ImportRule rule{number, std::string(Trim(line.substr(0, arrow))), std::string(Trim(line.substr(arrow + 2)))};
    if (rule.pattern.empty() || rule.account.empty()) {
      *error = at + (rule.pattern.empty() ? "the pattern before \"=>\" is empty" : "no spending account after \"=>\"");
      return false;
    }
    rules->push_back(std::move(rule));
  }
  return true;
}

// The pointer refers into rules and lasts only while that vector is unchanged.
const ImportRule* MatchImportRule(const std::vector<ImportRule>& rules, std::string_view description) {
  const std::string haystack = Folded(description);
  for (const ImportRule& r : rules)
    if (haystack.find(Folded(r.pattern)) != std::string::npos) return &r;
  return nullptr;
}

}  // namespace bramble
