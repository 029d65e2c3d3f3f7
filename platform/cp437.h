#ifndef BRAMBLE_PLATFORM_CP437_H_
#define BRAMBLE_PLATFORM_CP437_H_

// Code page 437, the PC's character set, against Unicode. Stored text is
// CP437 bytes; the terminal shows their glyphs (0x01 is a smiling face,
// 0xC9 a double box corner) and typed characters come back as bytes.

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

namespace bramble {

// The glyph of a CP437 byte; 0x00 shows as a blank.
char32_t Cp437ToUnicode(uint8_t byte);

// The CP437 byte whose glyph is this code point, or -1 when there is none.
// Never gives 0x00.
int UnicodeToCp437(char32_t code_point);

// Appends the UTF-8 form of a code point.
void AppendUtf8(char32_t code_point, std::string* out);

// The UTF-8 text of CP437 bytes.
std::string Cp437ToUtf8(std::string_view bytes);

// The code points of UTF-8 text; nullopt when it is not valid UTF-8.
std::optional<std::u32string> Utf8CodePoints(std::string_view utf8);

}  // namespace bramble

#endif  // BRAMBLE_PLATFORM_CP437_H_
