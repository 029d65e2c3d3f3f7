#ifndef BRAMBLE_PLATFORM_HEADLESS_DISPLAY_H_
#define BRAMBLE_PLATFORM_HEADLESS_DISPLAY_H_

// A display without a terminal, for tests: reads the video buffer back as
// text lines (the UTF-8 of the glyphs) and attributes, so that a test can
// assert any screen cell by cell. Rows and columns count from 1, as the
// program's screen statements do. Reads show the buffer as it is now;
// Refresh() and Invalidate() only count, so a test can see that a key wait
// refreshed or asked for a whole repaint.

#include <cstdint>
#include <string>
#include <vector>

#include "platform/display.h"
#include "platform/video_buffer.h"

namespace bramble {

class HeadlessDisplay final : public Display {
 public:
  explicit HeadlessDisplay(const VideoBuffer& video, bool monochrome = false)
      : video_(video), monochrome_(monochrome) {}

  void Refresh() override { ++refreshes_; }
  void Invalidate() override { ++invalidations_; }
  bool monochrome() const override { return monochrome_; }

  bool screen_hidden() const override { return hidden_; }

  int refresh_count() const { return refreshes_; }
  int invalidate_count() const { return invalidations_; }
  // Stands for a terminal too small to show the screen.
  void set_screen_hidden(bool hidden) { hidden_ = hidden; }

  // The glyphs of a row (80 characters, trailing blanks kept) or of a part
  // of it, as UTF-8. Out-of-range parts are cut.
  std::string Text(int row) const { return Text(row, 1, VideoBuffer::kCols); }
  std::string Text(int row, int col, int length) const;
  // The 25 rows.
  std::vector<std::string> Lines() const;
  // The raw CP437 bytes of a part of a row.
  std::string Bytes(int row, int col, int length) const;
  uint8_t Char(int row, int col) const;
  uint8_t Attr(int row, int col) const;
  // The attributes of a part of a row as two hex digits each ("1F1F70").
  std::string Attrs(int row, int col, int length) const;
  // Every row, numbered, for failure messages.
  std::string Dump() const;

 private:
  const VideoBuffer& video_;
  bool monochrome_;
  int refreshes_ = 0;
  int invalidations_ = 0;
  bool hidden_ = false;
};

}  // namespace bramble

#endif  // BRAMBLE_PLATFORM_HEADLESS_DISPLAY_H_
