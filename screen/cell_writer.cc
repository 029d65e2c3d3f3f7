/*
 * Paints runs of characters and attributes into the video cells. Write and Fill both end in
 * WriteRun, which turns the start position into a linear offset and walks the cells until the
 * source or the screen runs out. Each attribute passes through Written for swap, added bits and
 * colour map, and through Mono just before it is stored. ReadCells and PutCells skip all of that
 * and copy cells unchanged.
 */
#include "screen/cell_writer.h"

#include <algorithm>
#include <string>

namespace bramble {

int CutRow(int row) { return std::clamp(row, 1, VideoBuffer::kRows); }
int CutCol(int col) { return std::clamp(col, 1, VideoBuffer::kCols); }

uint8_t CellWriter::Written(uint8_t attr, uint16_t flags) const {
  uint8_t a = attr;
  // The swap has to come first because it drops the intensity bit: 0x1E with kSwap and kIntensity
  // becomes 0x61, then 0x69.
  if (flags & cell_flag::kSwap) a = SwapColours(a);
  if (flags & cell_flag::kIntensity) a |= 0x08;
  if (flags & cell_flag::kBlink) a |= 0x80;
  return colors_.Map(a);
}

template <typename CharAt>
void CellWriter::WriteRun(int row, int col, int count, CharAt char_at, std::string_view pairs,
                          uint8_t attr, uint16_t flags) {
  int offset = (CutRow(row) - 1) * VideoBuffer::kCols + CutCol(col) - 1;
  Cell* cells = video_.mutable_cells();
  if (flags & cell_flag::kPairs) {
    const int n = std::min<int>(static_cast<int>(pairs.size() / 2), kMaxPairs);
    for (int i = 0; i < n && offset < VideoBuffer::kCells; ++i, ++offset) {
      const uint8_t ch = static_cast<uint8_t>(pairs[2 * i]);
      // The loop step still advances both indexes, so a skipped pair keeps its place on screen.
      if (ch == 0 && (flags & cell_flag::kSkipZero)) continue;
      Cell& c = cells[offset];
      if (ch != 0) c.ch = ch;
      c.attr = colors_.Mono(Written(static_cast<uint8_t>(pairs[2 * i + 1]), flags));
    }
    return;
  }
  const uint8_t a = Written(attr, flags);
  uint8_t previous = 0;
  bool have_previous = false;
  for (int i = 0; i < count && offset < VideoBuffer::kCells; ++i, ++offset) {
    uint8_t ch = char_at(i);
    Cell& c = cells[offset];
    if (ch == 0) {
      if (flags & cell_flag::kSkipZero) continue;
      if (flags & cell_flag::kZeroBlank) {
        ch = ' ';
      } else if ((flags & cell_flag::kZeroRepeat) && have_previous) {
        ch = previous;
      }
    }
    if (ch != 0) {
      c.ch = ch;
      previous = ch;
      have_previous = true;
    }
    if (flags & cell_flag::kAttr) {
      // The cell's high nibble is already mapped and is kept as stored, blink bit included: 0x1E
      // over a cell of 0x47 gives 0x4E.
      const uint8_t w = (flags & cell_flag::kCombineBackground)
                            ? static_cast<uint8_t>((a & 0x0F) | (c.attr & 0xF0))
                            : a;
      c.attr = colors_.Mono(w);
    }
  }
}

void CellWriter::Write(int row, int col, std::string_view source, uint8_t attr, uint16_t flags) {
  auto char_at = [&source](int i) { return static_cast<uint8_t>(source[i]); };
  WriteRun(row, col, static_cast<int>(source.size()), char_at, source, attr, flags);
}

void CellWriter::Fill(int row, int col, int count, uint8_t ch, uint8_t attr, uint16_t flags) {
  if (count <= 0 || (flags & cell_flag::kPairs)) return;
  WriteRun(row, col, count, [ch](int) { return ch; }, {}, attr, flags);
}

void CellWriter::Recolour(int row, int col, int count, uint8_t attr) {
  // Character 0 without a zero flag leaves each cell's character alone.
  Fill(row, col, count, 0, attr, cell_flag::kAttr);
}

// The loop bounds only the upper end, so offset must not be negative. Entries of out past the
// screen end stay unwritten.
void CellWriter::ReadCells(int offset, Cell* out, int count) const {
  for (int i = 0; i < count && offset + i < VideoBuffer::kCells; ++i) out[i] = video_.at(offset + i);
}

void CellWriter::PutCells(int offset, const Cell* cells, int count) {
  Cell* dest = video_.mutable_cells();
  for (int i = 0; i < count && offset + i < VideoBuffer::kCells; ++i) dest[offset + i] = cells[i];
}

}  // namespace bramble
