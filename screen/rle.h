#ifndef BRAMBLE_SCREEN_RLE_H_
#define BRAMBLE_SCREEN_RLE_H_

// Run-length encoded constant texts: the byte 0xFF followed by a character
// byte and a count byte (0..255) stands for that character repeated count
// times; every other byte stands for itself. The encoded five bytes
// C9 FF CD 25 BB paint a box top of 39 cells. The character 0x00 in a
// painted text leaves its cell unchanged, so a box image whose inside is
// runs of 0x00 draws only the frame.

#include <string>
#include <string_view>

namespace bramble {

// The decoded text. An 0xFF without its two bytes stands for nothing.
std::string DecodeRle(std::string_view encoded);
// The number of cells the encoded text paints.
int DecodedLength(std::string_view encoded);

// The three bytes of a run (count cut to 255).
std::string RleRun(char ch, int count);

// Line styles of box images (CP437 box-drawing characters).
enum class BoxStyle { kSingle, kDouble };

// The encoded image of a box `height` rows by `width` columns: top line,
// side lines and bottom line, its inside and the cells between its right
// and left sides on the screen (80 columns wide) runs of 0x00, so that
// painting it from the box's top-left cell leaves everything but the frame
// unchanged. height and width are at least 2.
std::string BoxImage(int height, int width, BoxStyle style);

}  // namespace bramble

#endif  // BRAMBLE_SCREEN_RLE_H_
