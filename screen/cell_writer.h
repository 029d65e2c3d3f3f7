#ifndef BRAMBLE_SCREEN_CELL_WRITER_H_
#define BRAMBLE_SCREEN_CELL_WRITER_H_

// The one routine through which the screen engine writes characters and
// attributes into the video buffer, as it would write text-mode video
// memory: a run of cells from (row, column) on, going on at the start of
// the next row after column 80 and cut at the end of the screen. Rows and
// columns count from 1.
//
// Flags (cell_flag::):
//   0x01  write the given attribute; without it each cell keeps its own
//   0x02  swap foreground and background of the written attribute
//   0x04  add intensity
//   0x08  add blink
//   0x10  a 0x00 source character leaves the cell untouched
//   0x80  the source is character/attribute pairs (at most 100 cells per
//         call) whose attributes go through the colour map; a 0x00
//         character keeps the cell's character (with 0x10: the cell is
//         skipped)
//   0x100 a 0x00 source character is written as a blank
//   0x200 a 0x00 source character repeats the previous source character
//   0x400 combine the given foreground with the cell's existing background
// Without 0x10, 0x100 or 0x200 a 0x00 source character keeps the cell's
// character. Every written attribute goes through the colour map and then
// the monochrome mapping.
//
// Copying cells as they are (save buffers, scrolling) is not painting and
// bypasses the colour rules: ReadCells() and PutCells().

#include <cstdint>
#include <string_view>

#include "platform/video_buffer.h"
#include "screen/colors.h"

namespace bramble {

namespace cell_flag {
inline constexpr uint16_t kAttr = 0x01;
inline constexpr uint16_t kSwap = 0x02;
inline constexpr uint16_t kIntensity = 0x04;
inline constexpr uint16_t kBlink = 0x08;
inline constexpr uint16_t kSkipZero = 0x10;
inline constexpr uint16_t kPairs = 0x80;
inline constexpr uint16_t kZeroBlank = 0x100;
inline constexpr uint16_t kZeroRepeat = 0x200;
inline constexpr uint16_t kCombineBackground = 0x400;
}  // namespace cell_flag

class CellWriter {
 public:
  static constexpr int kMaxPairs = 100;

  // video and colors must outlive the writer.
  CellWriter(VideoBuffer& video, const ColorState& colors) : video_(video), colors_(colors) {}

  // Writes the source (characters, or pairs with kPairs) at (row, col).
  // Rows and columns outside the screen are cut to it.
  void Write(int row, int col, std::string_view source, uint8_t attr, uint16_t flags);
  // Writes count copies of one character.
  void Fill(int row, int col, int count, uint8_t ch, uint8_t attr, uint16_t flags);
  // Lays an attribute over count cells; the characters stay.
  void Recolour(int row, int col, int count, uint8_t attr);

  // Raw copies, offset 0-based (row * 80 + column), cut at the screen end.
  void ReadCells(int offset, Cell* out, int count) const;
  void PutCells(int offset, const Cell* cells, int count);

  Cell At(int row, int col) const { return video_.at(row - 1, col - 1); }
  VideoBuffer& video() { return video_; }

 private:
  uint8_t Written(uint8_t attr, uint16_t flags) const;
  // The run behind Write and Fill: char_at(i) gives source character i;
  // pairs is the source in pair mode.
  template <typename CharAt>
  void WriteRun(int row, int col, int count, CharAt char_at, std::string_view pairs, uint8_t attr,
                uint16_t flags);

  VideoBuffer& video_;
  const ColorState& colors_;
};

// Cuts a 1-based row to 1..25 and a column to 1..80.
int CutRow(int row);
int CutCol(int col);

}  // namespace bramble

#endif  // BRAMBLE_SCREEN_CELL_WRITER_H_
