#ifndef BRAMBLE_TOOLS_IMPORT_RULES_H_
#define BRAMBLE_TOOLS_IMPORT_RULES_H_

// The rules that give imported statement lines a spending account: one
// rule a line, `PATTERN => ACCOUNT`, where PATTERN is looked for anywhere
// in the line's description without regard to letter case and ACCOUNT is
// the name of a spending account. The first rule that matches decides.
// Blank lines and lines beginning with '#' are ignored.

#include <string>
#include <string_view>
#include <vector>

namespace bramble {

struct ImportRule {
  int line = 0;         // in the rule file, from 1
  std::string pattern;  // UTF-8, as written (blanks around it dropped)
  std::string account;  // UTF-8, the spending account's name
};

// Reads a rule file's text; false with *error naming the first line that
// is no rule (no "=>", an empty pattern or account).
bool ParseImportRules(std::string_view text, std::vector<ImportRule>* rules, std::string* error);

// The first rule whose pattern the description holds, or nullptr.
const ImportRule* MatchImportRule(const std::vector<ImportRule>& rules, std::string_view description);

}  // namespace bramble

#endif  // BRAMBLE_TOOLS_IMPORT_RULES_H_
