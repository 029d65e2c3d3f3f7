/*
 * Turns cells of the video buffer into strings that a test can compare. Text, Bytes and Attrs
 * first cut the requested span to the screen through one shared helper and then read cell by cell,
 * while Char and Attr index the buffer directly with no cutting. Callers count rows and columns
 * from 1 and the buffer counts from 0, hence the subtractions at each access.
 */
#include "platform/headless_display.h"

#include <cstdio>

#include "platform/cp437.h"

namespace bramble {
namespace {

// Cuts (row, col, length) to the screen; false when nothing is left.
bool Cut(int row, int* col, int* length) {
  if (row < 1 || row > VideoBuffer::kRows) return false;
  // Columns left of the screen come off the length too: col -1 with length 5 becomes col 1 with
  // length 3.
  if (*col < 1) {
    *length += *col - 1;
    *col = 1;
  }
  if (*col + *length - 1 > VideoBuffer::kCols) *length = VideoBuffer::kCols - *col + 1;
  return *length > 0;
}

}  // namespace

std::string HeadlessDisplay::Text(int row, int col, int length) const {
  std::string out;
  if (!Cut(row, &col, &length)) return out;
  for (int i = 0; i < length; ++i) AppendUtf8(Cp437ToUnicode(video_.at(row - 1, col - 1 + i).ch), &out);
  return out;
}

std::vector<std::string> HeadlessDisplay::Lines() const {
  std::vector<std::string> lines;
  for (int row = 1; row <= VideoBuffer::kRows; ++row) lines.push_back(Text(row));
  return lines;
}

std::string HeadlessDisplay::Bytes(int row, int col, int length) const {
  std::string out;
  if (!Cut(row, &col, &length)) return out;
  for (int i = 0; i < length; ++i) out += static_cast<char>(video_.at(row - 1, col - 1 + i).ch);
  return out;
}

uint8_t HeadlessDisplay::Char(int row, int col) const { return video_.at(row - 1, col - 1).ch; }

uint8_t HeadlessDisplay::Attr(int row, int col) const { return video_.at(row - 1, col - 1).attr; }

std::string HeadlessDisplay::Attrs(int row, int col, int length) const {
  std::string out;
  if (!Cut(row, &col, &length)) return out;
  // Room for two hex digits and the terminating null.
  char hex[3];
  for (int i = 0; i < length; ++i) {
    std::snprintf(hex, sizeof hex, "%02X", video_.at(row - 1, col - 1 + i).attr);
    out += hex;
  }
  return out;
}

std::string HeadlessDisplay::Dump() const {
  std::string out;
  char num[8];
  for (int row = 1; row <= VideoBuffer::kRows; ++row) {
    std::snprintf(num, sizeof num, "%2d|", row);
    out += num + Text(row) + "|\n";
  }
  return out;
}

}  // namespace bramble
