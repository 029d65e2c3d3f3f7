#ifndef BRAMBLE_PLATFORM_TERMINAL_DISPLAY_H_
#define BRAMBLE_PLATFORM_TERMINAL_DISPLAY_H_

// The video buffer on a terminal. Each Refresh() compares the buffer with
// what the terminal shows and sends only the cells that differ, in one
// write, followed by the cursor. What it sends:
//
//   ESC [r;cH            move to a changed run of cells
//   ESC [0;fg;bg(;5)m    colour: fg 30-37 / 90-97 (intensity), bg 40-47;
//                        blink as ESC [5m, or with blink_as_bright as a
//                        bright background 100-107
//   ESC [0(;1)(;4)(;7)(;5)m
//                        monochrome: bold for intensity, underline for
//                        attribute x1 (foreground 1 on black), reverse for
//                        black on white, blink; black on black is a blank
//   glyphs               UTF-8 of the CP437 glyph; or, without a UTF-8
//                        locale, ASCII, box lines and blocks through the
//                        DEC special graphics set (ESC (0 ... ESC (B) and
//                        '?' for every other character
//   ESC [?25l / ESC [?25h   cursor hidden while drawing / shown at its place
//   ESC [3 q / ESC [5 q / ESC [1 q
//                        cursor shape: underline (normal), bar (the lower
//                        half block of insert mode), block (the near-full
//                        block of overwrite mode in numeric fields)
//
// The grid sits in the terminal's top-left corner. A terminal smaller than
// 80 x 25 shows one line asking to enlarge it (screen_hidden() is then
// true), and the grid comes back at the first refresh after it is large
// enough (the SIGWINCH of a resize interrupts the keyboard wait, which
// refreshes). While the video is
// disabled (screen blanking) the terminal shows an empty screen without a
// cursor. Any change of the terminal's size repaints everything.
//
// The alternate screen and putting the terminal back are TerminalSession's
// business; the display only draws.

#include <array>
#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>

#include "platform/display.h"
#include "platform/video_buffer.h"

namespace bramble {

// Where the display's bytes go and how large the terminal is.
class TerminalOutput {
 public:
  virtual ~TerminalOutput() = default;
  // Writes all bytes (one call per refresh).
  virtual void Write(std::string_view bytes) = 0;
  // The terminal's size; false when it is unknown (then 80 x 25 is taken).
  virtual bool Size(int* rows, int* cols) = 0;
};

// A terminal on a file descriptor (write() and TIOCGWINSZ).
class FdTerminalOutput final : public TerminalOutput {
 public:
  explicit FdTerminalOutput(int fd) : fd_(fd) {}
  void Write(std::string_view bytes) override;
  bool Size(int* rows, int* cols) override;

 private:
  int fd_;
};

class TerminalDisplay final : public Display {
 public:
  // video and out must outlive the display.
  TerminalDisplay(const VideoBuffer& video, TerminalOutput& out, DisplaySettings settings);

  void Refresh() override;
  // Also forgets the cursor and the screens that stand for the grid: after
  // the terminal was given back and taken again, nothing on it is known.
  void Invalidate() override;
  bool monochrome() const override { return !settings_.colour; }
  bool screen_hidden() const override { return too_small_; }

  // Bytes sent by the last Refresh() that wrote anything.
  size_t last_write_size() const { return last_write_size_; }
  const DisplaySettings& settings() const { return settings_; }

  // The request shown on a terminal below 80 x 25.
  static std::string EnlargeMessage(int rows, int cols);

 private:
  void BuildTables();
  void DrawCells(std::string* out);
  void DrawCursor(std::string* out);
  void MoveTo(int row, int col, std::string* out);
  void Send(const std::string& bytes);

  const VideoBuffer& video_;
  TerminalOutput& out_;
  DisplaySettings settings_;

  // Per attribute byte: its SGR sequence, and a class number that equal
  // sequences share (monochrome maps many attributes to one look).
  std::array<std::string, 256> sgr_;
  std::array<uint8_t, 256> sgr_class_{};
  // Per character byte: its bytes on the terminal; dec_[b] marks those of
  // the DEC graphics set.
  std::array<std::string, 256> glyph_;
  std::array<bool, 256> dec_{};

  std::array<Cell, VideoBuffer::kCells> shown_{};
  bool full_ = true;             // the terminal's contents are unknown
  uint64_t shown_version_ = 0;
  int rows_ = -1, cols_ = -1;    // terminal size at the last refresh
  bool small_shown_ = false;     // the enlarge request is on the screen
  bool too_small_ = false;       // the last refresh found the terminal too small
  bool blank_shown_ = false;     // the blanked screen is shown
  // Terminal state as far as the display has set it; -1 unknown.
  int sgr_shown_ = -1;           // class of the current SGR
  int at_row_ = -1, at_col_ = -1;
  bool in_dec_ = false;
  int cursor_visible_shown_ = -1;
  int cursor_shape_shown_ = -1;
  size_t last_write_size_ = 0;
};

}  // namespace bramble

#endif  // BRAMBLE_PLATFORM_TERMINAL_DISPLAY_H_
