#ifndef BRAMBLE_SCREEN_COLORS_H_
#define BRAMBLE_SCREEN_COLORS_H_

// The colour state of a run: the current screen colour, the colour
// override of SETCOLOR, the colour map of SETCOLORMAP and the monochrome
// flag of the display; and the attribute rules built on them.
//
// Colour map: 32 entries, initially entry i = i. An attribute a is written
// as: f = (a & 0x0F) + 16 when a blinks, else a & 0x0F; m = map[f] & 0x1F;
// b = map[(a >> 4) & 7] & 7; result (0x80 if m & 0x10) | b << 4 | m & 0x0F.
// Entries 0-15 are the 16 foreground colours, 16-31 the blinking ones;
// the background uses entries 0-7.
//
// Monochrome mapping (only on a monochrome display): x = a & 0x77 stays
// when it is 0x01 (underline); otherwise, the background counting as white
// when (a & 0x70) = 0x70: with intensity, x = 0x70 on white else 0x07;
// foreground = background gives 0x00; a background that is not white with
// a foreground that is not black gives 0x07; anything else 0x70. The
// result is x | (a & 0x88).

#include <array>
#include <cstdint>
#include <optional>
#include <string_view>

namespace bramble {

// Foreground and background exchanged; blink kept, intensity dropped
// (0x1E becomes 0x61).
constexpr uint8_t SwapColours(uint8_t a) {
  return static_cast<uint8_t>((a & 0x80) | ((a & 0x07) << 4) | ((a >> 4) & 0x07));
}

uint8_t MonochromeMap(uint8_t a);

class ColorState {
 public:
  explicit ColorState(bool monochrome = false);

  bool monochrome() const { return monochrome_; }
  void set_monochrome(bool on) { monochrome_ = on; }
  // The monochrome mapping when the display is monochrome, else a.
  uint8_t Mono(uint8_t a) const { return monochrome_ ? MonochromeMap(a) : a; }

  uint8_t screen_color() const { return screen_color_; }
  void set_screen_color(uint8_t a) { screen_color_ = a; }

  // SETCOLOR. With a border: remembers it and takes the border over; if
  // fore and back are both omitted that is all. With all three omitted:
  // the override and the border ownership end. Otherwise the override
  // attribute is (fore & 0x0F) | (0x80 if fore & 0x10) | (back & 7) << 4,
  // fore defaulting to 7 and back to 0. Returns the border colour to set
  // now (value & 0x0F), if any.
  std::optional<uint8_t> SetColor(std::optional<int> fore, std::optional<int> back,
                                  std::optional<int> border);
  bool override_on() const { return override_on_; }
  // Switches the override off or back on with the attribute it had (for a
  // window that keeps its own colours whatever a procedure has set).
  void set_override_on(bool on) { override_on_ = on; }
  uint8_t override_attr() const { return override_attr_; }
  bool border_owned() const { return border_owned_; }
  // An entry colour under the override rules.
  uint8_t Override(uint8_t a) const { return override_on_ ? override_attr_ : a; }
  // A highlight colour under the override rules (the override reversed).
  uint8_t OverrideHighlight(uint8_t a) const {
    return override_on_ ? SwapColours(override_attr_) : a;
  }

  // SETCOLORMAP: identity, then the first bytes of the text (at most 32)
  // into entries 0, 1, 2 ...
  void SetMap(std::optional<std::string_view> map);
  uint8_t Map(uint8_t a) const;
  // The border colour of a border index through the map.
  uint8_t MapBorder(uint8_t index) const { return map_[index & 0x1F] & 0x0F; }
  const std::array<uint8_t, 32>& map() const { return map_; }

 private:
  bool monochrome_;
  uint8_t screen_color_ = 0x07;
  bool override_on_ = false;
  uint8_t override_attr_ = 0x07;
  bool border_owned_ = false;
  uint8_t override_border_ = 0;
  std::array<uint8_t, 32> map_{};
};

}  // namespace bramble

#endif  // BRAMBLE_SCREEN_COLORS_H_
