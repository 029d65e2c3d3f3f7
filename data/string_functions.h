#ifndef BRAMBLE_DATA_STRING_FUNCTIONS_H_
#define BRAMBLE_DATA_STRING_FUNCTIONS_H_

// The string functions. Each gives an intermediate text of at most 255
// characters. A width of -1 means the operand was omitted.

#include <string>
#include <string_view>

namespace bramble {

// The text padded to the width (default its own length); a text with any
// non-blank character loses its leading blanks and gets
// (width - length + 1) / 2 leading blanks, length counted to its last
// non-blank character.
std::string CENTER(std::string_view text, int width = -1);
// Leading blanks removed, padded to the width (default the text's length).
std::string LEFT(std::string_view text, int width = -1);
// Letters a-z made upper case, padded to the width.
std::string UPPER(std::string_view text, int width = -1);
// Part of the text from start (1-based; negative counts from the end; before
// the first character counts as 1; beyond the end gives an empty part) of
// at most length characters; padded with blanks when a length is given.
std::string SUB(std::string_view text, int start = 1, int length = -1);
// The text without its trailing blanks.
std::string CLIP(std::string_view text);
// Tries part at positions 0, step, 2*step ... while it fits; gives
// position / step + 1 for the first match, 0 when none. Step -1 means
// the length of part; 0 counts as 1.
int INSTRING(std::string_view part, std::string_view text, int step = -1);
// The one-character text of a character code.
std::string CHR(int code);

}  // namespace bramble

#endif  // BRAMBLE_DATA_STRING_FUNCTIONS_H_
