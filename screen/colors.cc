/*
 * Computes display attributes: SetColor and SetMap change the stored state, while Map and
 * MonochromeMap derive an attribute without changing anything.
 */
#include "screen/colors.h"

namespace bramble {

uint8_t MonochromeMap(uint8_t a) {
  int x = a & 0x77;
  if (x != 0x01) {
    const bool white = (a & 0x70) == 0x70;
    const int fg = a & 0x07;
    const int bg = (a >> 4) & 0x07;
    if (a & 0x08) {
      x = white ? 0x70 : 0x07;
    } else if (fg == bg) {
      x = 0x00;
    } else if (!white && fg != 0) {
      x = 0x07;
    } else {
      x = 0x70;
    }
  }
  // Intensity and blink are put back last, so 0x1E gives 0x07 and then 0x0F.
  return static_cast<uint8_t>(x | (a & 0x88));
}

ColorState::ColorState(bool monochrome) : monochrome_(monochrome) { SetMap(std::nullopt); }

std::optional<uint8_t> ColorState::SetColor(std::optional<int> fore, std::optional<int> back,
                                            std::optional<int> border) {
  std::optional<uint8_t> set_border;
  if (border) {
    override_border_ = static_cast<uint8_t>(*border & 0x0F);
    border_owned_ = true;
    set_border = override_border_;
    // A border alone leaves the override as it was.
    if (!fore && !back) return set_border;
  }
  if (!fore && !back && !border) {
    override_on_ = false;
    border_owned_ = false;
    return std::nullopt;
  }
  const int f = fore.value_or(7);
  const int b = back.value_or(0);
  // Bit 4 of the foreground turns into blink: fore 0x1E with back 1 gives 0x9E.
  override_attr_ = static_cast<uint8_t>((f & 0x0F) | ((f & 0x10) ? 0x80 : 0) | ((b & 7) << 4));
  override_on_ = true;
  return set_border;
}

void ColorState::SetMap(std::optional<std::string_view> map) {
  // Resetting to identity first means a short text leaves the remaining entries unmapped.
  for (int i = 0; i < 32; ++i) map_[i] = static_cast<uint8_t>(i);
  if (!map) return;
  for (size_t i = 0; i < map->size() && i < map_.size(); ++i) map_[i] = static_cast<uint8_t>((*map)[i]);
}

uint8_t ColorState::Map(uint8_t a) const {
  const int f = (a & 0x0F) + ((a & 0x80) ? 16 : 0);
  const int m = map_[f] & 0x1F;
  // Masking with 7 keeps a bright map entry from setting the blink bit.
  const int b = map_[(a >> 4) & 7] & 7;
  return static_cast<uint8_t>(((m & 0x10) ? 0x80 : 0) | (b << 4) | (m & 0x0F));
}

}  // namespace bramble
