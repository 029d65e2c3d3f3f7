#ifndef BRAMBLE_PLATFORM_KEYCODES_H_
#define BRAMBLE_PLATFORM_KEYCODES_H_

// The program's keycodes: the 16-bit value of one keystroke, as the field
// editors, ACCEPT and the procedures see it.
//
//   0x0020-0x00FF  the CP437 character typed
//   0x0100-0x0122  the special keys below
//   0x0200 + c     Ctrl + the key whose character is c (Ctrl+A = 0x0241)
//   0x0400 + c     Alt + key c (Alt+A = 0x0441, Alt+0 = 0x0430)
//   0x0801-0x080C  F1-F12; +0x0200 Ctrl, +0x0400 Alt, +0x0600 Shift

#include <cstdint>
#include <string>

namespace bramble {

using Keycode = uint16_t;

inline constexpr Keycode kEsc = 0x0100;
inline constexpr Keycode kEnter = 0x0101;  // also keypad Enter
inline constexpr Keycode kBackspace = 0x0102;
inline constexpr Keycode kTab = 0x0103;
inline constexpr Keycode kKeypadStar = 0x0104;  // PrtSc/* key unshifted
inline constexpr Keycode kHome = 0x0105;
inline constexpr Keycode kUp = 0x0106;
inline constexpr Keycode kPgUp = 0x0107;
inline constexpr Keycode kKeypadMinus = 0x0108;
inline constexpr Keycode kLeft = 0x0109;
inline constexpr Keycode kRight = 0x010A;
inline constexpr Keycode kKeypadPlus = 0x010B;
inline constexpr Keycode kEnd = 0x010C;
inline constexpr Keycode kDown = 0x010D;
inline constexpr Keycode kPgDn = 0x010E;
inline constexpr Keycode kIns = 0x010F;
inline constexpr Keycode kDel = 0x0110;
inline constexpr Keycode kShiftEsc = 0x0111;
inline constexpr Keycode kShiftEnter = 0x0112;
inline constexpr Keycode kShiftBackspace = 0x0113;
inline constexpr Keycode kShiftTab = 0x0114;
inline constexpr Keycode kShiftKeypadMinus = 0x0115;
inline constexpr Keycode kShiftKeypadPlus = 0x0116;
inline constexpr Keycode kCtrlEsc = 0x0117;
inline constexpr Keycode kCtrlEnter = 0x0118;
inline constexpr Keycode kCtrlBackspace = 0x0119;
inline constexpr Keycode kCtrlPrtSc = 0x011A;
inline constexpr Keycode kCtrlHome = 0x011B;
inline constexpr Keycode kCtrlPgUp = 0x011C;
inline constexpr Keycode kCtrlLeft = 0x011D;
inline constexpr Keycode kCtrlRight = 0x011E;
inline constexpr Keycode kCtrlEnd = 0x011F;
inline constexpr Keycode kCtrlPgDn = 0x0120;
inline constexpr Keycode kShiftSpace = 0x0121;
inline constexpr Keycode kCtrlSpace = 0x0122;

inline constexpr Keycode kCtrlBase = 0x0200;
inline constexpr Keycode kAltBase = 0x0400;
inline constexpr Keycode kF1 = 0x0801;
inline constexpr Keycode kCtrlF1 = 0x0A01;
inline constexpr Keycode kAltF1 = 0x0C01;
inline constexpr Keycode kShiftF1 = 0x0E01;

// Ctrl + the key whose character is c ('A'..'Z', '2', '6', '-', '[', '\\', ']').
constexpr Keycode CtrlKey(char c) { return static_cast<Keycode>(kCtrlBase + static_cast<uint8_t>(c)); }
// Alt + key c ('A'..'Z', '0'..'9', '-', '=').
constexpr Keycode AltKey(char c) { return static_cast<Keycode>(kAltBase + static_cast<uint8_t>(c)); }
// Function key n (1..12) plain and in its three shifts.
constexpr Keycode FKey(int n) { return static_cast<Keycode>(kF1 - 1 + n); }
constexpr Keycode CtrlFKey(int n) { return static_cast<Keycode>(kCtrlF1 - 1 + n); }
constexpr Keycode AltFKey(int n) { return static_cast<Keycode>(kAltF1 - 1 + n); }
constexpr Keycode ShiftFKey(int n) { return static_cast<Keycode>(kShiftF1 - 1 + n); }

// A readable name for a keycode ("Ctrl+Enter", "F1", "Alt+X", "'a'",
// "0x00E9 'é'"); "0x####?" for a value that names no key. For logs, the
// key echo tool and test messages.
std::string KeyName(Keycode code);

}  // namespace bramble

#endif  // BRAMBLE_PLATFORM_KEYCODES_H_
