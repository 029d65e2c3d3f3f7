/*
 * Packs repeated characters into three-byte runs, unpacks or counts them again, and builds box
 * frames out of such runs.
 */
#include "screen/rle.h"

namespace bramble {

std::string DecodeRle(std::string_view encoded) {
  std::string out;
  for (size_t i = 0; i < encoded.size(); ++i) {
    if (static_cast<uint8_t>(encoded[i]) != 0xFF) {
      out += encoded[i];
      continue;
    }
    if (i + 2 >= encoded.size()) break;
    // The count byte is read as unsigned, since a negative char would turn into a huge length.
    out.append(static_cast<uint8_t>(encoded[i + 2]), encoded[i + 1]);
    i += 2;
  }
  return out;
}

// Steps through the bytes exactly as DecodeRle() does, so both agree on a cut-off run.
int DecodedLength(std::string_view encoded) {
  int n = 0;
  for (size_t i = 0; i < encoded.size(); ++i) {
    if (static_cast<uint8_t>(encoded[i]) != 0xFF) {
      ++n;
    } else if (i + 2 < encoded.size()) {
      n += static_cast<uint8_t>(encoded[i + 2]);
      i += 2;
    } else {
      break;
    }
  }
  return n;
}

std::string RleRun(char ch, int count) {
  if (count < 0) count = 0;
  if (count > 255) count = 255;
  return std::string{'\xFF', ch, static_cast<char>(count)};
}

std::string BoxImage(int height, int width, BoxStyle style) {
  const bool dbl = style == BoxStyle::kDouble;
  const char tl = dbl ? '\xC9' : '\xDA', tr = dbl ? '\xBB' : '\xBF';
  const char bl = dbl ? '\xC8' : '\xC0', br = dbl ? '\xBC' : '\xD9';
  const char h = dbl ? '\xCD' : '\xC4', v = dbl ? '\xBA' : '\xB3';
  const std::string gap = RleRun('\0', 80 - width);  // from a right side to the next left side
  std::string out;
  out += tl + RleRun(h, width - 2) + tr;
  // For width 10 the gap is 70 and the inside 8, so with two sides each row advances 80 cells.
  for (int row = 1; row < height - 1; ++row) out += gap + v + RleRun('\0', width - 2) + v;
  out += gap + bl + RleRun(h, width - 2) + br;
  return out;
}

}  // namespace bramble
