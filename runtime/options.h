#ifndef BRAMBLE_RUNTIME_OPTIONS_H_
#define BRAMBLE_RUNTIME_OPTIONS_H_

// The run time's command line: nine one-letter options, in this order:
//
//   X  minutes without a key before the screen blanks (1-60; more is 60;
//      0, absent or no number: never)
//   V  speaker: Y on (also absent); N or given without value off
//   B  keyboard: Y or given without value: extended services
//   E  NumLock forcing in fields: N or given without value: not allowed
//   L  pause of the halt window after 8 lines: off when given without
//      value or N
//   S  floating-point exceptions halt (error 26): given without value or Y
//   M  stop window off (Ctrl-Break and STOP ignored): given without value or Y
//   C  CGA snow avoidance off: given without value or Y (kept only)
//   F  accepted, no effect
//
// Items are separated by blanks and commas (a comma with nothing before it
// makes an empty item); text in double quotes is one item. An item
// "/letters" gives each of those options without a value; "letter=value"
// gives one a value (cut to 78); any other item fills the next option not
// yet given, in the order above. At most 18 items are accepted.
//
// The memory and DOS-version checks of a DOS run time have no meaning on
// this system and are left out.

#include <array>
#include <string>
#include <vector>

namespace bramble {

struct OptionValue {
  bool given = false;
  std::string value;  // blank: given without value
};

struct RunOptions {
  std::array<OptionValue, 9> raw;   // X V B E L S M C F
  int blank_minutes = 0;            // 0: never
  int blank_ticks = 0;              // minutes x 1092 BIOS ticks
  bool sound = true;
  bool extended_keyboard = false;
  bool numlock_allowed = true;
  bool halt_pause = true;
  bool fp_exceptions_halt = false;
  bool stop_window = true;
  bool snow_avoidance = true;
};

enum class ParseResult { kRun, kTooMany };

inline constexpr const char* kOptionLetters = "XVBELSMCF";
inline constexpr const char* kTooManyArguments = "\r\nToo many arguments on the command line!\r\n";

// Parses a command tail (the arguments joined by blanks).
ParseResult ParseCommandTail(const std::string& tail, RunOptions* options);

// The command tail of the program's arguments: joined by blanks, an
// argument that holds a blank or a control character (or is empty) in
// double quotes; commas stay as they are, so "V=N,M=Y" is two items.
std::string CommandTail(const std::vector<std::string>& args);

}  // namespace bramble

#endif  // BRAMBLE_RUNTIME_OPTIONS_H_
