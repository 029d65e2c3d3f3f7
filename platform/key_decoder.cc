/*
 * Turns the key at the front of a terminal's byte stream into one program keycode. Decode splits
 * off the leading sequence and hands it to the text, CSI or SS3 decoder; these describe the key as
 * a Stroke, and MapStroke and MapChar choose the keycode from it and its modifiers. Nothing is
 * remembered between calls: the length in the result says how many bytes the key used, and
 * kIncomplete with length 0 asks for more bytes. Once timed_out is set, an unfinished start is
 * settled as a key or ignored instead of awaited.
 */
#include "platform/key_decoder.h"

#include <array>

#include "platform/cp437.h"

namespace bramble {
namespace {

constexpr char kEscByte = 0x1B;
constexpr size_t kMaxSequence = 64;  // longer sequences are noise and dropped
constexpr int kMaxParams = 6;
constexpr int kMaxSub = 3;

// What the bytes named, before the program's keycode is chosen.
enum class Key : uint8_t {
  kNone, kChar, kFn, kKpNav,
  kEsc, kEnter, kBackspace, kTab, kSpace,
  kHome, kUp, kPgUp, kLeft, kRight, kEnd, kDown, kPgDn, kIns, kDel, kBegin,
  kKpStar, kKpMinus, kKpPlus, kKpEnter, kPrtSc, kPause,
};

struct Stroke {
  Key key = Key::kNone;
  char32_t value = 0;  // kChar: code point; kFn: 1..12; kKpNav: its digit
  Key nav = Key::kNone;  // kKpNav: the navigation key
  uint8_t mods = 0;
};

// Keycodes of the special keys: plain, with Shift, with Ctrl, with Alt
// (0 = ignored). Alt+PgUp and Alt+PgDn are the fixed alternates for
// Ctrl+PgUp and Ctrl+PgDn.
struct SpecialRow {
  Key key;
  Keycode plain, shift, ctrl, alt;
};
constexpr SpecialRow kSpecial[] = {
    {Key::kEsc, kEsc, kShiftEsc, kCtrlEsc, 0},
    {Key::kEnter, kEnter, kShiftEnter, kCtrlEnter, 0},
    {Key::kKpEnter, kEnter, kShiftEnter, kCtrlEnter, 0},
    {Key::kBackspace, kBackspace, kShiftBackspace, kCtrlBackspace, 0},
    {Key::kTab, kTab, kShiftTab, 0, 0},
    {Key::kSpace, 0x20, kShiftSpace, kCtrlSpace, 0x20},
    {Key::kHome, kHome, kHome, kCtrlHome, 0},
    {Key::kUp, kUp, kUp, 0, 0},
    {Key::kPgUp, kPgUp, kPgUp, kCtrlPgUp, kCtrlPgUp},
    {Key::kLeft, kLeft, kLeft, kCtrlLeft, 0},
    {Key::kRight, kRight, kRight, kCtrlRight, 0},
    {Key::kEnd, kEnd, kEnd, kCtrlEnd, 0},
    {Key::kDown, kDown, kDown, 0, 0},
    {Key::kPgDn, kPgDn, kPgDn, kCtrlPgDn, kCtrlPgDn},
    {Key::kIns, kIns, kIns, 0, 0},
    {Key::kDel, kDel, kDel, 0, 0},
    {Key::kBegin, 0, 0, 0, 0},
    {Key::kKpStar, kKeypadStar, kKeypadStar, kCtrlPrtSc, 0},
    {Key::kKpMinus, kKeypadMinus, kShiftKeypadMinus, 0, 0},
    {Key::kKpPlus, kKeypadPlus, kShiftKeypadPlus, 0, 0},
    {Key::kPrtSc, 0, 0, kCtrlPrtSc, 0},
    {Key::kPause, 0, 0, 0, 0},
};

// VT220 / xterm / rxvt / Linux console numbers of CSI n ~. Shift marks the
// codes the console and rxvt send for Shift+F3..F10.
struct TildeRow {
  int number;
  Key key;
  int fn;
  bool shift;
};
// A number not listed leaves the stroke at kNone, so its sequence is consumed without giving a
// key.
constexpr TildeRow kTilde[] = {
    {1, Key::kHome, 0, false},  {2, Key::kIns, 0, false},   {3, Key::kDel, 0, false},
    {4, Key::kEnd, 0, false},   {5, Key::kPgUp, 0, false},  {6, Key::kPgDn, 0, false},
    {7, Key::kHome, 0, false},  {8, Key::kEnd, 0, false},   {11, Key::kFn, 1, false},
    {12, Key::kFn, 2, false},   {13, Key::kFn, 3, false},   {14, Key::kFn, 4, false},
    {15, Key::kFn, 5, false},   {17, Key::kFn, 6, false},   {18, Key::kFn, 7, false},
    {19, Key::kFn, 8, false},   {20, Key::kFn, 9, false},   {21, Key::kFn, 10, false},
    {23, Key::kFn, 11, false},  {24, Key::kFn, 12, false},  {25, Key::kFn, 3, true},
    {26, Key::kFn, 4, true},    {28, Key::kFn, 5, true},    {29, Key::kFn, 6, true},
    {31, Key::kFn, 7, true},    {32, Key::kFn, 8, true},    {33, Key::kFn, 9, true},
    {34, Key::kFn, 10, true},
};

// Final bytes of CSI and SS3 that name a key by themselves.
struct FinalRow {
  char final_byte;
  Key key;
  char32_t value;  // kFn number or kChar code point
  uint8_t mods;    // modifiers the form itself implies (rxvt)
};
constexpr FinalRow kCsiFinals[] = {
    {'A', Key::kUp, 0, 0},   {'B', Key::kDown, 0, 0},  {'C', Key::kRight, 0, 0},
    {'D', Key::kLeft, 0, 0}, {'H', Key::kHome, 0, 0},  {'F', Key::kEnd, 0, 0},
    {'E', Key::kBegin, 0, 0}, {'G', Key::kBegin, 0, 0}, {'P', Key::kFn, 1, 0},
    {'Q', Key::kFn, 2, 0},   {'R', Key::kFn, 3, 0},    {'S', Key::kFn, 4, 0},
    {'Z', Key::kTab, 0, kModShift},
    {'a', Key::kUp, 0, kModShift}, {'b', Key::kDown, 0, kModShift},
    {'c', Key::kRight, 0, kModShift}, {'d', Key::kLeft, 0, kModShift},
};
// Letters a to d mean Ctrl with an arrow here but Shift with an arrow in kCsiFinals, so the two
// tables cannot be merged.
constexpr FinalRow kSs3Finals[] = {
    {'A', Key::kUp, 0, 0},    {'B', Key::kDown, 0, 0},   {'C', Key::kRight, 0, 0},
    {'D', Key::kLeft, 0, 0},  {'H', Key::kHome, 0, 0},   {'F', Key::kEnd, 0, 0},
    {'E', Key::kBegin, 0, 0}, {'P', Key::kFn, 1, 0},     {'Q', Key::kFn, 2, 0},
    {'R', Key::kFn, 3, 0},    {'S', Key::kFn, 4, 0},
    {'a', Key::kUp, 0, kModCtrl}, {'b', Key::kDown, 0, kModCtrl},
    {'c', Key::kRight, 0, kModCtrl}, {'d', Key::kLeft, 0, kModCtrl},
    {'j', Key::kKpStar, 0, 0}, {'k', Key::kKpPlus, 0, 0}, {'m', Key::kKpMinus, 0, 0},
    {'M', Key::kKpEnter, 0, 0}, {'n', Key::kChar, '.', 0}, {'o', Key::kChar, '/', 0},
    {'X', Key::kChar, '=', 0}, {'l', Key::kChar, ',', 0},
};
// The Linux console's application keypad, read before kSs3Finals there.
constexpr FinalRow kConsoleSs3Finals[] = {
    {'P', Key::kNone, 0, 0},  // NumLock
    {'Q', Key::kChar, '/', 0},
    {'R', Key::kKpStar, 0, 0},
    {'S', Key::kKpMinus, 0, 0},
    {'l', Key::kKpPlus, 0, 0},
};

// kitty's codes for keys without a character. Keypad navigation keys carry
// the digit they type with NumLock.
struct KittyRow {
  int code;
  Key key;
  char32_t value;
  Key nav;
};
constexpr KittyRow kKitty[] = {
    {27, Key::kEsc, 0, Key::kNone},        {13, Key::kEnter, 0, Key::kNone},
    {9, Key::kTab, 0, Key::kNone},         {127, Key::kBackspace, 0, Key::kNone},
    {8, Key::kBackspace, 0, Key::kNone},   {32, Key::kSpace, 0, Key::kNone},
    {57361, Key::kPrtSc, 0, Key::kNone},   {57362, Key::kPause, 0, Key::kNone},
    {57409, Key::kChar, '.', Key::kNone},  {57410, Key::kChar, '/', Key::kNone},
    {57411, Key::kKpStar, 0, Key::kNone},  {57412, Key::kKpMinus, 0, Key::kNone},
    {57413, Key::kKpPlus, 0, Key::kNone},  {57414, Key::kKpEnter, 0, Key::kNone},
    {57415, Key::kChar, '=', Key::kNone},  {57416, Key::kChar, ',', Key::kNone},
    {57417, Key::kKpNav, '4', Key::kLeft}, {57418, Key::kKpNav, '6', Key::kRight},
    {57419, Key::kKpNav, '8', Key::kUp},   {57420, Key::kKpNav, '2', Key::kDown},
    {57421, Key::kKpNav, '9', Key::kPgUp}, {57422, Key::kKpNav, '3', Key::kPgDn},
    {57423, Key::kKpNav, '7', Key::kHome}, {57424, Key::kKpNav, '1', Key::kEnd},
    {57425, Key::kKpNav, '0', Key::kIns},  {57426, Key::kKpNav, '.', Key::kDel},
    {57427, Key::kKpNav, '5', Key::kBegin},
};
constexpr int kKittyKeypadDigit0 = 57399;   // 57399..57408: keypad 0..9
constexpr int kKittyPrivateFirst = 57344;   // other kitty functional keys
constexpr int kKittyPrivateLast = 63743;

DecodedKey Make(DecodeKind kind, size_t length) {
  DecodedKey d;
  d.kind = kind;
  d.length = length;
  return d;
}

bool IsAsciiLetter(char32_t c) { return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z'); }
char32_t Upper(char32_t c) { return (c >= 'a' && c <= 'z') ? c - 'a' + 'A' : c; }

// The keycode of a character with modifiers.
DecodedKey MapChar(char32_t c, uint8_t mods, size_t length) {
  DecodedKey d = Make(DecodeKind::kKey, length);
  d.modifiers = mods;
  // Alt is tested before Ctrl, so Ctrl+Alt+X gives the code of Alt+X. Characters outside this set
  // have no Alt code and are ignored.
  if (mods & kModAlt) {
    if (IsAsciiLetter(c) || (c >= '0' && c <= '9') || c == '-' || c == '=') {
      d.code = AltKey(static_cast<char>(Upper(c)));
    } else {
      d.kind = DecodeKind::kIgnored;
    }
    return d;
  }
  if (mods & kModCtrl) {
    const char32_t u = Upper(c);
    // Byte 0x03 arrives here as 'c' with Ctrl and becomes a break instead of a keycode.
    if (u == 'C') return Make(DecodeKind::kBreak, length);
    // A line feed byte is Ctrl+J, so it gives Ctrl+Enter, while a carriage return gives plain
    // Enter.
    if (u == 'J') {
      d.code = kCtrlEnter;  // alternate
    } else if (u == 'Q') {
      d.code = kCtrlEsc;  // alternate
    } else if (IsAsciiLetter(c) || c == '2' || c == '6' || c == '-' || c == '[' ||
               c == '\\' || c == ']') {
      d.code = CtrlKey(static_cast<char>(u));
    } else if (c == '@') {
      // On a US keyboard @ is Shift+2, so this is the same key as Ctrl+2.
      d.code = CtrlKey('2');
    } else {
      d.kind = DecodeKind::kIgnored;
    }
    return d;
  }
  // Shift raises a to z only; any other character passes on as it was received.
  if (mods & kModShift) c = Upper(c);
  const int byte = UnicodeToCp437(c);
  // A result below 0x20, negative ones included, is no character to type. The length is still
  // reported so that the bytes can be skipped.
  if (byte < 0x20) return Make(DecodeKind::kUnmappable, length);
  d.code = static_cast<Keycode>(byte);
  return d;
}

DecodedKey MapStroke(const Stroke& s, bool num_lock, size_t length) {
  if (s.key == Key::kNone) return Make(DecodeKind::kIgnored, length);
  if (s.key == Key::kChar) return MapChar(s.value, s.mods, length);
  if (s.key == Key::kKpNav) {
    // Shift inverts NumLock: with NumLock on, keypad 7 types a digit and Shift with it means Home;
    // with NumLock off it is the other way round.
    const bool digits = num_lock != ((s.mods & kModShift) != 0);
    // Shift has done its work in choosing the digit and must not modify it again.
    if (digits) return MapChar(s.value, s.mods & ~kModShift, length);
    // Each kKpNav row of kKitty names a plain navigation key in nav, so this recursion goes one
    // level deep.
    Stroke nav = s;
    nav.key = s.nav;
    return MapStroke(nav, num_lock, length);
  }
  // Other uses of Pause go on to kSpecial, whose row of zeros makes them ignored.
  if (s.key == Key::kPause && (s.mods & kModCtrl) && !(s.mods & kModAlt)) {
    return Make(DecodeKind::kBreak, length);
  }
  DecodedKey d = Make(DecodeKind::kKey, length);
  d.modifiers = s.mods;
  if (s.key == Key::kFn) {
    const int n = static_cast<int>(s.value);
    if (n < 1 || n > 12) {
      d.kind = DecodeKind::kIgnored;
    } else if (s.mods & kModAlt) {
      d.code = AltFKey(n);
    } else if (s.mods & kModCtrl) {
      d.code = CtrlFKey(n);
    } else if (s.mods & kModShift) {
      d.code = ShiftFKey(n);
    } else {
      // The alternate holds for plain F10 only; with a modifier F10 keeps its own function-key
      // code.
      d.code = n == 10 ? kCtrlEnter : FKey(n);  // F10: alternate for Ctrl+Enter
    }
    return d;
  }
  for (const SpecialRow& row : kSpecial) {
    if (row.key != s.key) continue;
    // Alt outranks Ctrl and Ctrl outranks Shift, so Ctrl+Shift+Home gives kCtrlHome.
    d.code = (s.mods & kModAlt)    ? row.alt
             : (s.mods & kModCtrl) ? row.ctrl
             : (s.mods & kModShift) ? row.shift
                                    : row.plain;
    break;
  }
  if (d.code == 0) d.kind = DecodeKind::kIgnored;
  return d;
}

// Reads the modifier parameter (1-based, kitty sub-parameter :3 = release).
// Returns false for a key to be ignored.
bool ReadModifiers(int param, int event, uint8_t* mods) {
  // A release must not count as a second press of the key.
  if (event == 3) return false;
  // The parameter is 1 plus a bit mask, and 0 or a missing one means no modifiers. The lock bits
  // 64 and 128 are dropped: 69 gives 68, then 4, which is Ctrl. The low three bits are passed on
  // unchanged, so kModShift, kModAlt and kModCtrl must keep the values 1, 2 and 4.
  const int bits = (param > 0 ? param - 1 : 0) & ~(64 | 128);
  // With Super, Hyper or Meta held the key is ignored, not taken for the plain key.
  if (bits & (8 | 16 | 32)) return false;
  *mods = static_cast<uint8_t>(bits & 7);
  return true;
}

// The parameters of one CSI or SS3 sequence: numbers split by ';' into
// fields and by ':' into sub-fields; a missing number is 0.
struct Params {
  std::array<std::array<int, kMaxSub>, kMaxParams> v{};
  int count = 0;
  // An absent field reads as 0, so callers need no check of count first; sub must stay below
  // kMaxSub.
  int Get(int i, int sub = 0) const { return i < count ? v[i][sub] : 0; }
};

void ParseParams(std::string_view text, Params* p) {
  int field = 0, sub = 0;
  // The text "1;5:3" gives count 2, with 1 in field 0, 5 in field 1 and 3 in the second sub-field
  // of field 1.
  p->count = text.empty() ? 0 : 1;
  for (char ch : text) {
    if (ch == ';') {
      // A seventh field ends the parsing with count at 6, which keeps the index inside v.
      if (++field >= kMaxParams) return;
      sub = 0;
      p->count = field + 1;
    } else if (ch == ':') {
      // Colons past the last sub-field do not move on, so the index stays inside the array.
      if (sub + 1 < kMaxSub) ++sub;
    } else if (ch >= '0' && ch <= '9') {
      int& x = p->v[field][sub];
      // Digits are dropped once x reaches 10000000, so x stays below 100000000 and cannot overflow
      // however long the number is.
      if (x < 10000000) x = x * 10 + (ch - '0');
    }
  }
}

// Maps a code of CSI code;m u and CSI 27;m;code ~ to a stroke.
Stroke CodeStroke(int code) {
  Stroke s;
  // The table must be searched before the ranges below: 13 and 57361 would fall among the ignored
  // codes there, and 127 would pass as a character.
  for (const KittyRow& row : kKitty) {
    if (row.code == code) {
      s.key = row.key;
      s.value = row.value;
      s.nav = row.nav;
      return s;
    }
  }
  // These codes lie inside the private range, so they are tested before it: 57403 is the digit 4.
  if (code >= kKittyKeypadDigit0 && code < kKittyKeypadDigit0 + 10) {
    s.key = Key::kChar;
    s.value = static_cast<char32_t>('0' + code - kKittyKeypadDigit0);
  } else if ((code >= kKittyPrivateFirst && code <= kKittyPrivateLast) || code < 0x20 ||
             code > 0x10FFFF) {
    s.key = Key::kNone;
  } else {
    s.key = Key::kChar;
    s.value = static_cast<char32_t>(code);
  }
  return s;
}

const FinalRow* FindFinal(const FinalRow* begin, const FinalRow* end, char final_byte) {
  for (const FinalRow* row = begin; row != end; ++row) {
    if (row->final_byte == final_byte) return row;
  }
  return nullptr;
}

// A complete CSI sequence: params between "ESC [" and the final byte.
DecodedKey DecodeCsi(std::string_view params_text, char final_byte, size_t length,
                     uint8_t extra_mods, bool num_lock) {
  // Parameters that open with <, =, > or ? mark a terminal's answer, not a key. Without this test
  // the device-attributes answer ESC [ ? 1 c would match final byte c and act as Shift+Right.
  if (!params_text.empty() && params_text[0] >= '<' && params_text[0] <= '?') {
    return Make(DecodeKind::kReply, length);
  }
  Params p;
  ParseParams(params_text, &p);
  Stroke s;
  int mod_param = p.Get(1), event = p.Get(1, 1);
  if (final_byte == 'u') {
    s = CodeStroke(p.Get(0));
  } else if (final_byte == '~' || final_byte == '^' || final_byte == '$' || final_byte == '@') {
    const int number = p.Get(0);
    // Here the code is the third field and the modifiers stay in the second: CSI 27;5;13~ is
    // Ctrl+Enter.
    if (number == 27 && final_byte == '~' && p.count >= 3) {
      s = CodeStroke(p.Get(2));
    } else {
      for (const TildeRow& row : kTilde) {
        if (row.number != number) continue;
        s.key = row.key;
        s.value = static_cast<char32_t>(row.fn);
        if (row.shift) s.mods |= kModShift;
      }
      // rxvt puts the modifier into the final byte instead of a parameter: CSI 5^ is Ctrl+PgUp.
      if (final_byte == '^') s.mods |= kModCtrl;
      if (final_byte == '$') s.mods |= kModShift;
      if (final_byte == '@') s.mods |= kModCtrl | kModShift;
    }
  } else if (const FinalRow* row = FindFinal(std::begin(kCsiFinals), std::end(kCsiFinals), final_byte)) {
    s.key = row->key;
    s.value = row->value;
    s.mods = row->mods;
    // A lone field above 1 is the modifier itself, so CSI 5C is Ctrl+Right just as CSI 1;5C is.
    if (p.count < 2 && p.Get(0) > 1) mod_param = p.Get(0);  // old form CSI 5A
  }
  uint8_t mods = 0;
  if (!ReadModifiers(mod_param, event, &mods)) return Make(DecodeKind::kIgnored, length);
  // Modifiers from the table or final byte, the parameter and a leading extra ESC add up. An
  // unknown final byte has left the key at kNone, which MapStroke reports as ignored.
  s.mods |= mods | extra_mods;
  return MapStroke(s, num_lock, length);
}

DecodedKey DecodeSs3(std::string_view params_text, char final_byte, size_t length,
                     uint8_t extra_mods, bool console, bool num_lock) {
  const FinalRow* row = nullptr;
  // A kNone row counts as found: NumLock's P stops here and does not fall through to the shared
  // table, where P is F1.
  if (console) {
    row = FindFinal(std::begin(kConsoleSs3Finals), std::end(kConsoleSs3Finals), final_byte);
  }
  if (!row) row = FindFinal(std::begin(kSs3Finals), std::end(kSs3Finals), final_byte);
  if (!row) {
    // The letters p to y stand for 0 to 9 in order, so t gives 4.
    if (final_byte >= 'p' && final_byte <= 'y') {  // keypad digits
      Stroke s{Key::kChar, static_cast<char32_t>('0' + final_byte - 'p'), Key::kNone, extra_mods};
      return MapStroke(s, num_lock, length);
    }
    return Make(DecodeKind::kIgnored, length);
  }
  Params p;
  ParseParams(params_text, &p);
  uint8_t mods = 0;
  // The modifier may be the second field or the only one: ESC O 1;5 P and ESC O 5 P are both
  // Ctrl+F1.
  if (!ReadModifiers(p.count >= 2 ? p.Get(1) : p.Get(0), 0, &mods)) {
    return Make(DecodeKind::kIgnored, length);
  }
  Stroke s{row->key, row->value, Key::kNone, static_cast<uint8_t>(row->mods | mods | extra_mods)};
  return MapStroke(s, num_lock, length);
}

// Length of the UTF-8 sequence led by b, 0 if b leads none.
int Utf8Length(uint8_t b) {
  if (b < 0x80) return 1;
  // C0 and C1 could only lead overlong forms, and bytes from F5 up only code points past 0x10FFFF,
  // so they count as no lead, like the continuation bytes 80 to BF.
  if (b >= 0xC2 && b <= 0xDF) return 2;
  if (b >= 0xE0 && b <= 0xEF) return 3;
  if (b >= 0xF0 && b <= 0xF4) return 4;
  return 0;
}

// A character or control byte at the start of bytes (not ESC).
DecodedKey DecodeText(std::string_view bytes, bool timed_out, uint8_t extra_mods, size_t prefix) {
  const uint8_t b = static_cast<uint8_t>(bytes[0]);
  Stroke s;
  s.mods = extra_mods;
  size_t used = 1;
  if (b < 0x20 || b == 0x7F) {
    switch (b) {
      case 0x00: s.key = Key::kSpace; s.mods |= kModCtrl; break;
      case 0x08: case 0x7F: s.key = Key::kBackspace; break;
      case 0x09: s.key = Key::kTab; break;
      case 0x0D: s.key = Key::kEnter; break;
      case 0x1C: s.key = Key::kChar; s.value = '\\'; s.mods |= kModCtrl; break;
      case 0x1D: s.key = Key::kChar; s.value = ']'; s.mods |= kModCtrl; break;
      case 0x1E: s.key = Key::kChar; s.value = '6'; s.mods |= kModCtrl; break;
      case 0x1F: s.key = Key::kChar; s.value = '-'; s.mods |= kModCtrl; break;
      default:  // 0x01..0x1A: Ctrl+A..Z (LF is Ctrl+J)
        s.key = Key::kChar;
        // ESC is dealt with in Decode and does not get here, so b - 1 stays within the alphabet.
        s.value = static_cast<char32_t>('a' + b - 1);
        s.mods |= kModCtrl;
        break;
    }
    // NumLock matters to kKpNav strokes only, and no plain byte produces one, so false will do.
    return MapStroke(s, false, prefix + used);
  }
  // UTF-8; a byte that starts no valid sequence is read as Latin-1.
  const size_t n = static_cast<size_t>(Utf8Length(b));
  char32_t cp = b;
  if (n > 1) {
    // The bytes at hand are checked before more are awaited. E9 followed by 'a' is settled at once
    // as the Latin-1 character, with 'a' left for the next call, whereas E9 alone may still become
    // a three-byte sequence and waits.
    const size_t avail = bytes.size() < n ? bytes.size() : n;
    bool valid = true;
    for (size_t k = 1; k < avail; ++k) {
      if ((static_cast<uint8_t>(bytes[k]) & 0xC0) != 0x80) valid = false;
    }
    if (valid && avail < n) {
      return timed_out ? Make(DecodeKind::kIgnored, prefix + bytes.size())
                       : Make(DecodeKind::kIncomplete, 0);
    }
    if (valid) {
      // The shift leaves just the lead byte's payload bits: for n = 3 the mask is 0F, and E2 82 AC
      // gives 0x20AC.
      cp = b & (0xFF >> (n + 1));
      for (size_t k = 1; k < n; ++k) cp = (cp << 6) | (static_cast<uint8_t>(bytes[k]) & 0x3F);
      used = n;
    }
  }
  s.key = Key::kChar;
  s.value = cp;
  return MapStroke(s, false, prefix + used);
}

}  // namespace

DecodedKey KeyDecoder::Decode(std::string_view bytes, bool timed_out, bool num_lock) const {
  if (bytes.empty()) return Make(DecodeKind::kNone, 0);
  if (bytes[0] != kEscByte) return DecodeText(bytes, timed_out, 0, 0);

  // ESC: a sequence, Alt + key, or Esc.
  size_t start = 1;
  uint8_t alt = 0;
  if (bytes.size() >= 2 && bytes[1] == kEscByte) {
    // ESC ESC [ ... and ESC ESC O ...: rxvt's Alt + a cursor or function key.
    if (bytes.size() == 2) {
      // Length 1 reports one Esc and leaves the second ESC byte to be decoded by the next call.
      return timed_out ? MapStroke({Key::kEsc, 0, Key::kNone, 0}, num_lock, 1)
                       : Make(DecodeKind::kIncomplete, 0);
    }
    // The second ESC starts something of its own, so the first is an Esc key without any wait.
    if (bytes[2] != '[' && bytes[2] != 'O') return MapStroke({Key::kEsc, 0, Key::kNone, 0}, num_lock, 1);
    start = 2;
    alt = kModAlt;
  }
  // Just a lone ESC meets this test, as a double one has at least three bytes by now. It is the
  // Esc key once nothing has followed in time.
  if (bytes.size() == start) {
    return timed_out ? MapStroke({Key::kEsc, 0, Key::kNone, 0}, num_lock, 1)
                     : Make(DecodeKind::kIncomplete, 0);
  }
  const char intro = bytes[start];
  // After a double ESC the next byte is known to be [ or O, so start is 1 here and substr(1) drops
  // exactly the ESC. The prefix of 1 counts it in the length again: ESC x is Alt+X with length 2.
  if (intro != '[' && intro != 'O') return DecodeText(bytes.substr(1), timed_out, kModAlt, 1);

  // CSI or SS3: parameter and intermediate bytes, then one final byte.
  size_t i = start + 1;
  // This must come before the scan below, which would take the second [ for a final byte. ESC [ [
  // A is F1 and uses four bytes; a letter past E is consumed and ignored.
  if (intro == '[' && i < bytes.size() && bytes[i] == '[') {  // Linux console F1-F5
    if (i + 1 >= bytes.size()) {
      return timed_out ? Make(DecodeKind::kIgnored, bytes.size()) : Make(DecodeKind::kIncomplete, 0);
    }
    const char f = bytes[i + 1];
    Stroke s;
    if (f >= 'A' && f <= 'E') s = {Key::kFn, static_cast<char32_t>(f - 'A' + 1), Key::kNone, alt};
    return MapStroke(s, num_lock, i + 2);
  }
  for (; i < bytes.size(); ++i) {
    const uint8_t c = static_cast<uint8_t>(bytes[i]);
    // $ lies below the range of final bytes and needs its own test. It ends the sequence only
    // after at least one parameter byte, as in CSI 5$ for Shift+PgUp.
    if (c == '$' && i > start + 1) break;  // rxvt's Shift final
    if (c >= 0x40 && c <= 0x7E) break;
    // The offending byte is not counted, as it may begin the next key: ESC [ 1 ESC drops three
    // bytes and decoding resumes at the second ESC.
    if (c < 0x20 || c > 0x7E) return Make(DecodeKind::kIgnored, i);  // cut off: drop the start
  }
  if (i >= bytes.size()) {
    if (!timed_out) return Make(DecodeKind::kIncomplete, 0);
    // ESC [ alone gets no such reading, because Alt+[ has no keycode.
    if (intro == 'O' && bytes.size() == start + 1 && !alt) {  // ESC O alone: Alt+O
      return MapChar('O', kModAlt, bytes.size());
    }
    return Make(DecodeKind::kIgnored, bytes.size());
  }
  // The final byte is consumed along with the rest, so no tail of the sequence is read as typed
  // text.
  if (i - start > kMaxSequence) return Make(DecodeKind::kIgnored, i + 1);
  // For ESC [ 1 ; 5 C, start is 1 and i is 5: params holds "1;5" and the key uses six bytes.
  const std::string_view params = bytes.substr(start + 1, i - start - 1);
  return intro == '[' ? DecodeCsi(params, bytes[i], i + 1, alt, num_lock)
                      : DecodeSs3(params, bytes[i], i + 1, alt, options_.linux_console, num_lock);
}

}  // namespace bramble
