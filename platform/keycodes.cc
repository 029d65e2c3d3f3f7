/*
 * Turns a keycode into readable text by testing ranges in turn: CP437 characters, the special-key
 * table, Ctrl or Alt with a printable character, then function keys. A value that fits none comes
 * out as hex with a question mark.
 */
#include "platform/keycodes.h"

#include <cstdio>

#include "platform/cp437.h"

namespace bramble {
namespace {

// Indexed by code - kEsc, so the order must follow the constants from kEsc to kCtrlSpace without a
// gap.
constexpr const char* kSpecialNames[] = {
    "Esc",         "Enter",          "Backspace",        "Tab",
    "Keypad *",    "Home",           "Up",               "PgUp",
    "Keypad -",    "Left",           "Right",            "Keypad +",
    "End",         "Down",           "PgDn",             "Ins",
    "Del",         "Shift+Esc",      "Shift+Enter",      "Shift+Backspace",
    "Shift+Tab",   "Shift+Keypad -", "Shift+Keypad +",   "Ctrl+Esc",
    "Ctrl+Enter",  "Ctrl+Backspace", "Ctrl+PrtSc",       "Ctrl+Home",
    "Ctrl+PgUp",   "Ctrl+Left",      "Ctrl+Right",       "Ctrl+End",
    "Ctrl+PgDn",   "Shift+Space",    "Ctrl+Space",
};

std::string Hex(Keycode code) {
  char buf[8];
  std::snprintf(buf, sizeof buf, "0x%04X", code);
  return buf;
}

}  // namespace

std::string KeyName(Keycode code) {
  if (code >= 0x20 && code <= 0xFF) {
    std::string glyph;
    AppendUtf8(Cp437ToUnicode(static_cast<uint8_t>(code)), &glyph);
    return "'" + glyph + "'";
  }
  if (code >= kEsc && code <= kCtrlSpace) return kSpecialNames[code - kEsc];
  const int low = code & 0xFF;
  if ((code & 0xFF00) == kCtrlBase && low > 0x20 && low < 0x7F) {
    return std::string("Ctrl+") + static_cast<char>(low);
  }
  if ((code & 0xFF00) == kAltBase && low > 0x20 && low < 0x7F) {
    return std::string("Alt+") + static_cast<char>(low);
  }
  // 0x0A03 has low byte 3 and high part 0x0A00, giving Ctrl+F3; 0x080D has low byte 13 and ends as
  // "0x080D?".
  if (low >= 1 && low <= 12) {
    const std::string n = std::to_string(low);
    switch (code & 0xFF00) {
      case 0x0800: return "F" + n;
      case 0x0A00: return "Ctrl+F" + n;
      case 0x0C00: return "Alt+F" + n;
      case 0x0E00: return "Shift+F" + n;
      default: break;
    }
  }
  return Hex(code) + "?";
}

}  // namespace bramble
