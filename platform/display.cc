/*
 * Turns an environment lookup into display settings by plain string tests, without asking the
 * terminal itself.
 */
#include "platform/display.h"

#include <cctype>
#include <string>

namespace bramble {
namespace {

std::string Lower(const char* s) {
  std::string out;
  for (; *s != '\0'; ++s) out += static_cast<char>(std::tolower(static_cast<unsigned char>(*s)));
  return out;
}

bool NamesUtf8(const char* locale) {
  const std::string l = Lower(locale);
  return l.find("utf-8") != std::string::npos || l.find("utf8") != std::string::npos;
}

bool TerminalHasColours(const char* term, const char* colorterm) {
  // Tested before TERM, so COLORTERM gives colour even when TERM is "dumb" or starts with "vt".
  if (colorterm != nullptr && *colorterm != '\0') return true;
  if (term == nullptr || *term == '\0') return false;
  const std::string t = Lower(term);
  if (t == "dumb") return false;
  if (t.rfind("vt", 0) == 0) return false;
  return true;
}

}  // namespace

DisplaySettings DetectDisplay(const std::function<const char*(const char*)>& getenv) {
  DisplaySettings s;
  s.utf8 = false;
  for (const char* name : {"LC_ALL", "LC_CTYPE", "LANG"}) {
    const char* v = getenv(name);
    // An empty variable counts as unset and the search goes on. The first non-empty one decides
    // even without UTF-8: LC_ALL=C beats LANG=en_US.UTF-8.
    if (v != nullptr && *v != '\0') {
      s.utf8 = NamesUtf8(v);
      break;
    }
  }
  const char* no_color = getenv("NO_COLOR");
  // NO_COLOR wins over both terminal variables, whatever its non-empty value.
  s.colour = !(no_color != nullptr && *no_color != '\0') &&
             TerminalHasColours(getenv("TERM"), getenv("COLORTERM"));
  const char* blink = getenv("BRAMBLE_BLINK");
  s.blink_as_bright = blink != nullptr && Lower(blink) == "bright";
  const char* orbvid = getenv("ORBVID");
  s.snow_avoidance = !(orbvid != nullptr && (orbvid[0] == 'Y' || orbvid[0] == 'y'));
  return s;
}

}  // namespace bramble
