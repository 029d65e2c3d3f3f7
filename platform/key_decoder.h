#ifndef BRAMBLE_PLATFORM_KEY_DECODER_H_
#define BRAMBLE_PLATFORM_KEY_DECODER_H_

// Turns the bytes a terminal sends into the program's keycodes
// (platform/keycodes.h). Every form below is decoded at all times, whatever
// the terminal was asked to send:
//
//   UTF-8 characters        mapped back to CP437; none there: kUnmappable
//   control bytes           CR Enter, HT Tab, DEL and BS Backspace, ESC Esc,
//                           NUL Ctrl+Space, 0x01-0x1A Ctrl+A..Z, 0x1C-0x1F
//                           Ctrl+\ ] 6 -
//   ESC + key               Alt + key (a lone ESC is Esc once timed out)
//   CSI A B C D H F         cursor keys; CSI 1;m A with modifier m
//   SS3 A B C D H F P-S     cursor keys, F1-F4; SS3 2P with modifier
//   CSI n ~ (m)             VT220/xterm editing and function keys; rxvt
//                           finals ^ (Ctrl) $ (Shift) @ (Ctrl+Shift), rxvt
//                           CSI a-d (Shift+cursor), SS3 a-d (Ctrl+cursor)
//   CSI [ A-E               Linux console F1-F5
//   CSI 27;m;code ~         modifyOtherKeys
//   CSI code;m u            modifyOtherKeys (CSI u format) and kitty
//   SS3 j k m M n o p-y X   application keypad (console: SS3 R S l Q)
//
// The modifier parameter m is 1 + (Shift 1, Alt 2, Ctrl 4, Super 8,
// Hyper 16, Meta 32, CapsLock 64, NumLock 128). The lock bits are masked
// off; a key with Super, Hyper or Meta is ignored, as is a kitty release
// event (m:3). When several of Shift, Ctrl and Alt are held, Alt wins over
// Ctrl and Ctrl over Shift, as the PC keyboard does.
//
// Fixed alternates for keys that terminals and desktops often swallow;
// they collide with no key the program uses:
//   F10 and Ctrl+J (LF)        -> Ctrl+Enter
//   Ctrl+Q                     -> Ctrl+Esc
//   Alt+PgUp, Alt+PgDn         -> Ctrl+PgUp, Ctrl+PgDn
// Ctrl+C as a key (kitty CSI 99;5u, modifyOtherKeys, a raw 0x03 byte) and
// Ctrl+Pause give kBreak: the caller raises the break flag instead of
// delivering a key.
//
// The decoder keeps no state: the caller holds the bytes, asks for the
// first key, and drops the bytes the result says it used.

#include <cstddef>
#include <cstdint>
#include <string_view>

#include "platform/keycodes.h"

namespace bramble {

// Modifier bits of a decoded key.
inline constexpr uint8_t kModShift = 1;
inline constexpr uint8_t kModAlt = 2;
inline constexpr uint8_t kModCtrl = 4;

enum class DecodeKind : uint8_t {
  kNone,         // no bytes
  kKey,          // a key: code, modifiers
  kIgnored,      // bytes used, no key (keycode 0, a release, an unknown sequence)
  kBreak,        // Ctrl+C or Ctrl+Pause as a key
  kUnmappable,   // a character with no CP437 form: the caller beeps
  kReply,        // a terminal's answer (CSI with a private marker <=>?)
  kIncomplete,   // the start of a sequence: wait for more bytes or the timeout
};

struct DecodedKey {
  DecodeKind kind = DecodeKind::kNone;
  Keycode code = 0;       // kKey only
  uint8_t modifiers = 0;  // kModShift | kModAlt | kModCtrl, as the terminal reported
  size_t length = 0;      // bytes used (0 for kNone and kIncomplete)
};

struct KeyDecoderOptions {
  // The terminal is the Linux console: its application keypad sends
  // SS3 R (*), S (-), l (+), Q (/), which elsewhere are F3, F4 and ','.
  bool linux_console = false;
};

class KeyDecoder {
 public:
  explicit KeyDecoder(KeyDecoderOptions options = {}) : options_(options) {}

  // Decodes the first key in bytes. timed_out says that no byte has come
  // for the Esc delay: a lone ESC is then Esc, ESC O is Alt+O, and any
  // other unfinished sequence is dropped (kIgnored over all of bytes)
  // rather than typed as text. num_lock: keypad navigation keys reported
  // apart (kitty's keypad codes) type digits, Shift inverting it, as on the
  // PC keypad.
  DecodedKey Decode(std::string_view bytes, bool timed_out, bool num_lock = false) const;

 private:
  KeyDecoderOptions options_;
};

}  // namespace bramble

#endif  // BRAMBLE_PLATFORM_KEY_DECODER_H_
