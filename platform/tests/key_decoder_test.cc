#include "platform/key_decoder.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <string>
#include <vector>

namespace bramble {
namespace {

constexpr int kBreak = -1;  // a break instead of a key
constexpr int kBeep = -2;   // a character with no CP437 form

// The bytes with control and non-ASCII bytes written as \xNN.
std::string Shown(std::string_view bytes) {
  std::string out;
  for (unsigned char c : bytes) {
    if (c >= 0x20 && c < 0x7F) {
      out.push_back(static_cast<char>(c));
    } else {
      char buf[8];
      std::snprintf(buf, sizeof buf, "\\x%02X", c);
      out += buf;
    }
  }
  return out;
}

// Decodes a burst followed by silence: every key, break and beep in order.
std::vector<int> DecodeAll(std::string_view bytes, KeyDecoderOptions options = {},
                           bool num_lock = false) {
  KeyDecoder decoder(options);
  std::vector<int> out;
  while (!bytes.empty()) {
    const DecodedKey d = decoder.Decode(bytes, /*timed_out=*/true, num_lock);
    if (d.length == 0) {
      ADD_FAILURE() << "no progress at " << Shown(bytes);
      break;
    }
    if (d.kind == DecodeKind::kKey) out.push_back(d.code);
    if (d.kind == DecodeKind::kBreak) out.push_back(kBreak);
    if (d.kind == DecodeKind::kUnmappable) out.push_back(kBeep);
    bytes.remove_prefix(d.length);
  }
  return out;
}

struct Case {
  std::string bytes;
  std::vector<int> keys;
};

void Check(const std::vector<Case>& cases, KeyDecoderOptions options = {}, bool num_lock = false) {
  for (const Case& c : cases) {
    EXPECT_EQ(DecodeAll(c.bytes, options, num_lock), c.keys) << "bytes: " << Shown(c.bytes);
  }
}

TEST(KeyDecoderTest, CharactersAndControlBytes) {
  Check({
      {"a", {'a'}},
      {"Z", {'Z'}},
      {" ", {' '}},
      {"ab~", {'a', 'b', '~'}},
      {"\r", {kEnter}},
      {"\t", {kTab}},
      {"\x7f", {kBackspace}},
      {"\x08", {kBackspace}},
      {"\x1b", {kEsc}},
      {std::string(1, '\0'), {kCtrlSpace}},
      {"\x01", {CtrlKey('A')}},
      {"\x13", {CtrlKey('S')}},
      {"\x1a", {CtrlKey('Z')}},
      {"\x1c", {CtrlKey('\\')}},
      {"\x1d", {CtrlKey(']')}},
      {"\x1e", {CtrlKey('6')}},
      {"\x1f", {CtrlKey('-')}},
  });
}

TEST(KeyDecoderTest, Utf8MapsBackToCp437) {
  Check({
      {"\xc3\xa9", {0x82}},               // é
      {"\xc3\xbc", {0x81}},               // ü
      {"\xe2\x94\x82", {0xB3}},           // │
      {"\xc2\xa3x", {0x9C, 'x'}},         // £
      {"\xe2\x82\xac", {kBeep}},          // € has no CP437 form
      {"\xf0\x9f\x98\x80", {kBeep}},      // emoji
      {"\xe2\x98\xba", {kBeep}},          // ☺ is CP437 0x01, no typed character
      {"\xe9x", {0x82, 'x'}},             // not UTF-8: read as Latin-1 é
      {"\xc3", {}},                       // cut off at the timeout: dropped
      {"\xe2\x94", {}},
  });
}

TEST(KeyDecoderTest, AltThroughEscPrefix) {
  Check({
      {"\x1b" "a", {AltKey('A')}},
      {"\x1b" "A", {AltKey('A')}},
      {"\x1b" "5", {AltKey('5')}},
      {"\x1b" "-", {AltKey('-')}},
      {"\x1b" "=", {AltKey('=')}},
      {"\x1b" ",", {}},                   // Alt+, is no key
      {"\x1b\x7f", {}},                   // Alt+Backspace
      {"\x1b\r", {}},                     // Alt+Enter
      {"\x1b\x01", {AltKey('A')}},        // Ctrl+Alt+A: Alt wins
      {"\x1b" "O", {AltKey('O')}},        // ESC O alone at the timeout
      {"\x1b\xc3\xa9", {}},               // Alt+é
      {"\x1b\x1b", {kEsc, kEsc}},
      {"\x1b\x1bx", {kEsc, AltKey('X')}},
      {"\x1b\x1b[5~", {kCtrlPgUp}},       // rxvt Alt+PgUp: the alternate
      {"\x1b\x1b[D", {}},                 // rxvt Alt+Left: no key
  });
}

TEST(KeyDecoderTest, LegacyCursorAndEditingKeys) {
  Check({
      {"\x1b[A", {kUp}},        {"\x1b[B", {kDown}},      {"\x1b[C", {kRight}},
      {"\x1b[D", {kLeft}},      {"\x1b[H", {kHome}},      {"\x1b[F", {kEnd}},
      {"\x1bOA", {kUp}},        {"\x1bOD", {kLeft}},      {"\x1bOH", {kHome}},
      {"\x1bOF", {kEnd}},       {"\x1b[2~", {kIns}},      {"\x1b[3~", {kDel}},
      {"\x1b[5~", {kPgUp}},     {"\x1b[6~", {kPgDn}},     {"\x1b[Z", {kShiftTab}},
      {"\x1b[1;5D", {kCtrlLeft}}, {"\x1b[1;5C", {kCtrlRight}},
      {"\x1b[1;5H", {kCtrlHome}}, {"\x1b[1;5F", {kCtrlEnd}},
      {"\x1b[5;5~", {kCtrlPgUp}}, {"\x1b[6;5~", {kCtrlPgDn}},
      {"\x1b[1;2A", {kUp}},       // Shift+Up is Up
      {"\x1b[1;6D", {kCtrlLeft}}, // Ctrl+Shift: Ctrl wins
      {"\x1b[1;5A", {}},          // Ctrl+Up is no key
      {"\x1b[3;5~", {}},          // Ctrl+Del is no key
      {"\x1b[E", {}},             // keypad 5 without NumLock
      // VT220, tmux and the Linux console
      {"\x1b[1~", {kHome}},       {"\x1b[4~", {kEnd}},
      // rxvt
      {"\x1b[7~", {kHome}},       {"\x1b[8~", {kEnd}},      {"\x1b[7^", {kCtrlHome}},
      {"\x1b[8^", {kCtrlEnd}},    {"\x1b[5^", {kCtrlPgUp}}, {"\x1b[7$", {kHome}},
      {"\x1b[2$", {kIns}},        {"\x1bOd", {kCtrlLeft}},  {"\x1bOc", {kCtrlRight}},
      {"\x1b[a", {kUp}},          {"\x1b[6@", {kCtrlPgDn}},
  });
}

TEST(KeyDecoderTest, FunctionKeysInFourShifts) {
  Check({
      {"\x1bOP", {FKey(1)}},      {"\x1bOQ", {FKey(2)}},      {"\x1bOR", {FKey(3)}},
      {"\x1bOS", {FKey(4)}},      {"\x1b[13~", {FKey(3)}},    {"\x1b[15~", {FKey(5)}},
      {"\x1b[17~", {FKey(6)}},    {"\x1b[18~", {FKey(7)}},    {"\x1b[19~", {FKey(8)}},
      {"\x1b[20~", {FKey(9)}},    {"\x1b[23~", {FKey(11)}},   {"\x1b[24~", {FKey(12)}},
      {"\x1b[1;2P", {ShiftFKey(1)}}, {"\x1b[1;5P", {CtrlFKey(1)}}, {"\x1b[1;3P", {AltFKey(1)}},
      {"\x1b[1;2S", {ShiftFKey(4)}}, {"\x1b[15;2~", {ShiftFKey(5)}},
      {"\x1b[24;5~", {CtrlFKey(12)}}, {"\x1b[19;3~", {AltFKey(8)}},
      {"\x1b[21;2~", {ShiftFKey(10)}},  // only plain F10 is the alternate
      {"\x1bO2P", {ShiftFKey(1)}},      // old xterm SS3 form
      {"\x1b[11~", {FKey(1)}},          // rxvt
      {"\x1b[11^", {CtrlFKey(1)}},
      {"\x1b[[A", {FKey(1)}},           // Linux console
      {"\x1b[[E", {FKey(5)}},
      {"\x1b[25~", {ShiftFKey(3)}},     // console / rxvt Shift+F3..F10
      {"\x1b[34~", {ShiftFKey(10)}},
      {"\x1b[1;9P", {}},                // Super+F1 is ignored
  });
}

TEST(KeyDecoderTest, FixedAlternates) {
  Check({
      {"\x1b[21~", {kCtrlEnter}},       // F10
      {"\n", {kCtrlEnter}},             // Ctrl+J
      {"\x1b[106;5u", {kCtrlEnter}},
      {"\x11", {kCtrlEsc}},             // Ctrl+Q
      {"\x1b[113;5u", {kCtrlEsc}},
      {"\x1b[27;5;113~", {kCtrlEsc}},
      {"\x1b[5;3~", {kCtrlPgUp}},       // Alt+PgUp
      {"\x1b[6;3~", {kCtrlPgDn}},       // Alt+PgDn
  });
}

TEST(KeyDecoderTest, ModifyOtherKeysBothFormats) {
  Check({
      {"\x1b[27;5;13~", {kCtrlEnter}},   {"\x1b[27;2;13~", {kShiftEnter}},
      {"\x1b[27;5;27~", {kCtrlEsc}},     {"\x1b[27;2;27~", {kShiftEsc}},
      {"\x1b[27;5;127~", {kCtrlBackspace}}, {"\x1b[27;5;8~", {kCtrlBackspace}},
      {"\x1b[27;2;127~", {kShiftBackspace}},
      {"\x1b[27;5;97~", {CtrlKey('A')}}, {"\x1b[27;6;65~", {CtrlKey('A')}},
      {"\x1b[27;3;120~", {AltKey('X')}}, {"\x1b[27;5;32~", {kCtrlSpace}},
      {"\x1b[27;2;32~", {kShiftSpace}},  {"\x1b[27;2;9~", {kShiftTab}},
      {"\x1b[27;5;9~", {}},              // Ctrl+Tab is no key
      {"\x1b[27;5;50~", {CtrlKey('2')}}, {"\x1b[27;5;49~", {}},  // Ctrl+1 is no key
      // CSI u format (xterm formatOtherKeys, tmux extended-keys-format csi-u)
      {"\x1b[13;5u", {kCtrlEnter}},      {"\x1b[13;2u", {kShiftEnter}},
      {"\x1b[127;5u", {kCtrlBackspace}}, {"\x1b[127;2u", {kShiftBackspace}},
      {"\x1b[92;5u", {CtrlKey('\\')}},   {"\x1b[65;6u", {CtrlKey('A')}},
  });
}

TEST(KeyDecoderTest, KittyProtocol) {
  Check({
      {"\x1b[27u", {kEsc}},              {"\x1b[27;2u", {kShiftEsc}},
      {"\x1b[27;5u", {kCtrlEsc}},        {"\x1b[13;5u", {kCtrlEnter}},
      {"\x1b[9;2u", {kShiftTab}},        {"\x1b[32;5u", {kCtrlSpace}},
      {"\x1b[32;2u", {kShiftSpace}},     {"\x1b[97;5u", {CtrlKey('A')}},
      {"\x1b[97;3u", {AltKey('A')}},     {"\x1b[97;7u", {AltKey('A')}},  // Ctrl+Alt
      {"\x1b[97;2u", {'A'}},
      {"\x1b[97;5:1u", {CtrlKey('A')}},  // press event
      {"\x1b[97;5:2u", {CtrlKey('A')}},  // repeat event
      {"\x1b[97;5:3u", {}},              // release event
      {"\x1b[97;69u", {CtrlKey('A')}},   // CapsLock masked off
      {"\x1b[97;133u", {CtrlKey('A')}},  // NumLock masked off
      {"\x1b[97;9u", {}},                // Super+a
      {"\x1b[97:65;6u", {CtrlKey('A')}}, // sub-parameters
      {"\x1b[57441;2u", {}},             // a bare Shift press
      {"\x1b[57414u", {kEnter}},         // keypad Enter
      {"\x1b[57414;2u", {kShiftEnter}},
      {"\x1b[57411u", {kKeypadStar}},    {"\x1b[57412u", {kKeypadMinus}},
      {"\x1b[57413u", {kKeypadPlus}},    {"\x1b[57412;2u", {kShiftKeypadMinus}},
      {"\x1b[57413;2u", {kShiftKeypadPlus}},
      {"\x1b[57411;5u", {kCtrlPrtSc}},   {"\x1b[57361;5u", {kCtrlPrtSc}},
      {"\x1b[57400u", {'1'}},            {"\x1b[57409u", {'.'}},
      {"\x1b[57417u", {kLeft}},          {"\x1b[57423;5u", {kCtrlHome}},
      {"\x1b[57425u", {kIns}},           {"\x1b[57427u", {}},  // keypad 5, NumLock off
      {"\x1b[57423;2u", {'7'}},          // Shift inverts NumLock
      {"\x1b[57376u", {}},               // F13
      {"\x1b[1;5H", {kCtrlHome}},        {"\x1b[5;5~", {kCtrlPgUp}},
      {"\x1b[15;5~", {CtrlFKey(5)}},
  });
}

TEST(KeyDecoderTest, KeypadNavigationWithNumLockTypesDigits) {
  Check({{"\x1b[57417u", {'4'}},
         {"\x1b[57423u", {'7'}},
         {"\x1b[57427u", {'5'}},
         {"\x1b[57426u", {'.'}},
         {"\x1b[57420;2u", {kDown}},   // Shift inverts NumLock
         {"\x1b[A", {kUp}}},           // the grey keys are not the keypad
        {}, /*num_lock=*/true);
}

TEST(KeyDecoderTest, ApplicationKeypad) {
  Check({
      {"\x1bOj", {kKeypadStar}},  {"\x1bOk", {kKeypadPlus}},   {"\x1bOm", {kKeypadMinus}},
      {"\x1bOM", {kEnter}},       {"\x1bOp", {'0'}},           {"\x1bOy", {'9'}},
      {"\x1bOn", {'.'}},          {"\x1bOo", {'/'}},           {"\x1bO2m", {kShiftKeypadMinus}},
      {"\x1bO2k", {kShiftKeypadPlus}}, {"\x1bO5j", {kCtrlPrtSc}}, {"\x1bO2M", {kShiftEnter}},
  });
  // The Linux console sends other finals for the keypad operators.
  Check({{"\x1bOR", {kKeypadStar}},
         {"\x1bOS", {kKeypadMinus}},
         {"\x1bOl", {kKeypadPlus}},
         {"\x1bOQ", {'/'}},
         {"\x1bOM", {kEnter}},
         {"\x1b[[C", {FKey(3)}}},
        KeyDecoderOptions{/*linux_console=*/true});
}

TEST(KeyDecoderTest, CtrlCAsAKeyIsABreak) {
  Check({
      {"\x03", {kBreak}},
      {"\x1b[99;5u", {kBreak}},
      {"\x1b[67;6u", {kBreak}},         // Ctrl+Shift+C
      {"\x1b[27;5;99~", {kBreak}},
      {"\x1b[57362;5u", {kBreak}},      // Ctrl+Pause
      {"\x1b[99;7u", {AltKey('C')}},    // Ctrl+Alt+C is Alt+C
      {"x\x1b[99;5uy", {'x', kBreak, 'y'}},
  });
}

TEST(KeyDecoderTest, RepliesAndNoiseAreDropped) {
  Check({
      {"\x1b[?1u", {}},                 // kitty flags
      {"\x1b[?62;22c", {}},             // device attributes
      {"\x1b[>4;2m", {}},
      {"\x1b[<0;10;5M", {}},            // a mouse report
      {"\x1b[200~", {}},                // paste bracket
      {"\x1b[I", {}},                   // focus
      {"\x1b[99x", {}},
      {"\x1b[1;\x1b[A", {kUp}},         // a cut-off sequence is dropped, the next kept
      {"\x1b[5", {}},                   // unfinished at the timeout: never typed
      {"\x1b[", {}},
      {"\x1b[[", {}},
      {"\x1bO5", {}},
      {"a\x1b[Bb", {'a', kDown, 'b'}},
      {"\x1b[" + std::string(70, '1') + "~x", {'x'}},  // overlong sequence
  });
}

TEST(KeyDecoderTest, UnfinishedSequencesWaitUntilTheTimeout) {
  const KeyDecoder decoder;
  for (std::string bytes : {"\x1b", "\x1b[", "\x1b[1;5", "\x1bO", "\x1b\x1b", "\x1b\x1b[",
                            "\xe2\x94", "\x1b[["}) {
    const DecodedKey waiting = decoder.Decode(bytes, /*timed_out=*/false);
    EXPECT_EQ(waiting.kind, DecodeKind::kIncomplete) << "bytes: " << Shown(bytes);
    EXPECT_EQ(waiting.length, 0u) << "bytes: " << Shown(bytes);
  }
  EXPECT_EQ(decoder.Decode("", false).kind, DecodeKind::kNone);
  const DecodedKey esc = decoder.Decode("\x1b", /*timed_out=*/true);
  EXPECT_EQ(esc.kind, DecodeKind::kKey);
  EXPECT_EQ(esc.code, kEsc);
}

TEST(KeyDecoderTest, ReportsModifiers) {
  const KeyDecoder decoder;
  EXPECT_EQ(decoder.Decode("\x1b[1;5D", true).modifiers, kModCtrl);
  EXPECT_EQ(decoder.Decode("\x1b[1;4P", true).modifiers, kModShift | kModAlt);
  EXPECT_EQ(decoder.Decode("\x1b" "a", true).modifiers, kModAlt);
  EXPECT_EQ(decoder.Decode("\x01", true).modifiers, kModCtrl);
  EXPECT_EQ(decoder.Decode("a", true).modifiers, 0);
}

}  // namespace
}  // namespace bramble
