#include "platform/terminal_display.h"

#include <errno.h>
#include <sys/ioctl.h>
#include <unistd.h>

#include <charconv>
#include <cstring>

#include "platform/cp437.h"

namespace bramble {
namespace {

static_assert(sizeof(Cell) == 2, "rows are compared as bytes");

// PC colour number (blue = 1, red = 4) to ANSI colour number (red = 1,
// blue = 4).
constexpr int kAnsi[8] = {0, 4, 2, 6, 1, 5, 3, 7};

// The DEC special graphics character that draws a glyph, or 0.
char DecGraphic(char32_t u) {
  // Double and mixed lines fall back to the single-line shape, and shades and half blocks all
  // share one checkerboard, so distinct glyphs can look alike here.
  switch (u) {
    case 0x2500: case 0x2550: return 'q';                              // horizontal
    case 0x2502: case 0x2551: return 'x';                              // vertical
    case 0x250C: case 0x2552: case 0x2553: case 0x2554: return 'l';    // top left
    case 0x2510: case 0x2555: case 0x2556: case 0x2557: return 'k';    // top right
    case 0x2514: case 0x2558: case 0x2559: case 0x255A: return 'm';    // bottom left
    case 0x2518: case 0x255B: case 0x255C: case 0x255D: return 'j';    // bottom right
    case 0x251C: case 0x255E: case 0x255F: case 0x2560: return 't';    // tee right
    case 0x2524: case 0x2561: case 0x2562: case 0x2563: return 'u';    // tee left
    case 0x252C: case 0x2564: case 0x2565: case 0x2566: return 'w';    // tee down
    case 0x2534: case 0x2567: case 0x2568: case 0x2569: return 'v';    // tee up
    case 0x253C: case 0x256A: case 0x256B: case 0x256C: return 'n';    // cross
    case 0x2580: case 0x2584: case 0x2588: case 0x258C: case 0x2590:
    case 0x2591: case 0x2592: case 0x2593: return 'a';                 // blocks
    case 0x00B0: return 'f';  // degree
    case 0x00B1: return 'g';  // plus/minus
    case 0x2264: return 'y';
    case 0x2265: return 'z';
    case 0x03C0: return '{';  // pi
    case 0x00A3: return '}';  // pound
    case 0x00B7: case 0x2219: return '~';  // middle dot
    case 0x2666: return '`';  // diamond
    default: return 0;
  }
}

std::string Number(int n) { return std::to_string(n); }

void AppendNumber(int n, std::string* out) {
  // Twelve bytes hold the longest int, a sign and ten digits, so the conversion cannot run out of
  // room and its error code is not looked at.
  char buf[12];
  const auto r = std::to_chars(buf, buf + sizeof buf, n);
  out->append(buf, r.ptr);
}

}  // namespace

void FdTerminalOutput::Write(std::string_view bytes) {
  const char* p = bytes.data();
  size_t n = bytes.size();
  // A write may take only part of the bytes, so the loop goes on from where it stopped. A failure
  // other than EINTR drops the rest of this refresh.
  while (n > 0) {
    ssize_t w = write(fd_, p, n);
    if (w < 0) {
      if (errno == EINTR) continue;
      return;
    }
    p += w;
    n -= static_cast<size_t>(w);
  }
}

bool FdTerminalOutput::Size(int* rows, int* cols) {
  struct winsize ws = {};
  // Some terminals report 0 x 0 when they do not know their size; that counts as unknown, not as
  // too small.
  if (ioctl(fd_, TIOCGWINSZ, &ws) != 0 || ws.ws_row == 0 || ws.ws_col == 0) return false;
  *rows = ws.ws_row;
  *cols = ws.ws_col;
  return true;
}

TerminalDisplay::TerminalDisplay(const VideoBuffer& video, TerminalOutput& out,
                                 DisplaySettings settings)
    : video_(video), out_(out), settings_(settings) {
  BuildTables();
}

std::string TerminalDisplay::EnlargeMessage(int rows, int cols) {
  return "Please enlarge the terminal to 80 x 25 (now " + Number(cols) + " x " + Number(rows) +
         ")";
}

// Every sequence starts with a reset (0), so it describes the whole look and can follow any other
// sequence without switching attributes off first.
void TerminalDisplay::BuildTables() {
  int classes = 0;
  for (int a = 0; a < 256; ++a) {
    std::string s = "\x1b[0";
    const bool blink = (a & 0x80) != 0;
    if (settings_.colour) {
      const int fg = a & 0x0F;
      const int bg = (a >> 4) & 0x07;
      s += ';';
      // Attribute 0x1F has foreground 15 and background 1, which gives 97 and 44. With the top bit
      // set (0x9F) the background becomes 104 under blink_as_bright; otherwise it stays 44 and 5
      // is added.
      s += Number(fg >= 8 ? 90 + kAnsi[fg & 7] : 30 + kAnsi[fg]);
      s += ';';
      s += Number(blink && settings_.blink_as_bright ? 100 + kAnsi[bg] : 40 + kAnsi[bg]);
      if (blink && !settings_.blink_as_bright) s += ";5";
    } else {
      // The mask drops intensity and blink, leaving the two colours. Only 0x01 and 0x70 get a look
      // of their own; other pairs, such as 0x02 and 0x17, come out as normal text.
      const int x = a & 0x77;
      if (x != 0) {  // black on black stays a plain blank (see glyph choice)
        if (a & 0x08) s += ";1";
        if (x == 0x01) s += ";4";
        if (x == 0x70) s += ";7";
        if (blink && !settings_.blink_as_bright) s += ";5";
      }
    }
    s += "m";
    sgr_[a] = s;
    // An attribute takes the class of the first earlier one with the same sequence, or else the
    // next free number. At most 256 classes can arise, numbered 0 to 255, so they fit the byte.
    int cls = -1;
    for (int b = 0; b < a; ++b) {
      if (sgr_[b] == s) {
        cls = sgr_class_[b];
        break;
      }
    }
    sgr_class_[a] = static_cast<uint8_t>(cls >= 0 ? cls : classes++);
  }

  for (int b = 0; b < 256; ++b) {
    const char32_t u = Cp437ToUnicode(static_cast<uint8_t>(b));
    dec_[b] = false;
    if (settings_.utf8) {
      glyph_[b].clear();
      AppendUtf8(u, &glyph_[b]);
    } else if (u >= 0x20 && u < 0x7F) {
      glyph_[b] = std::string(1, static_cast<char>(u));
    } else if (char d = DecGraphic(u); d != 0) {
      glyph_[b] = std::string(1, d);
      dec_[b] = true;
    } else {
      glyph_[b].assign(1, '?');
    }
  }
}

void TerminalDisplay::MoveTo(int row, int col, std::string* out) {
  // The remembered position is zero-based while the terminal counts from 1. A remembered -1
  // matches no cell and so forces a move.
  if (row == at_row_ && col == at_col_) return;
  *out += "\x1b[";
  AppendNumber(row + 1, out);
  *out += ';';
  AppendNumber(col + 1, out);
  *out += 'H';
  at_row_ = row;
  at_col_ = col;
}

void TerminalDisplay::Send(const std::string& bytes) {
  if (bytes.empty()) return;
  out_.Write(bytes);
  last_write_size_ = bytes.size();
}

void TerminalDisplay::Invalidate() {
  // The SGR, position and character set are not reset here, because a full repaint sets all three
  // before it draws.
  full_ = true;
  small_shown_ = false;
  blank_shown_ = false;
  cursor_visible_shown_ = -1;
  cursor_shape_shown_ = -1;
}

void TerminalDisplay::Refresh() {
  int rows = VideoBuffer::kRows, cols = VideoBuffer::kCols;
  if (!out_.Size(&rows, &cols)) {
    // A failed Size() may have touched the outputs, so the defaults are put in again.
    rows = VideoBuffer::kRows;
    cols = VideoBuffer::kCols;
  }
  std::string out;
  if (rows != rows_ || cols != cols_) {
    rows_ = rows;
    cols_ = cols;
    full_ = true;
    // The enlarge request names the current size, so it has to be drawn anew when that changes.
    small_shown_ = false;
  }
  // Screens that stand for the grid: the enlarge request, the blanked
  // screen. Both are drawn once and make the next grid a full repaint.
  const bool too_small = rows < VideoBuffer::kRows || cols < VideoBuffer::kCols;
  too_small_ = too_small;
  if (too_small || !video_.video_enabled()) {
    bool& shown = too_small ? small_shown_ : blank_shown_;
    if (!shown) {
      // Colours and character set are reset before the clear, so the erased screen takes the
      // terminal's default look and the message is not drawn in line graphics.
      out += "\x1b[0m\x1b(B\x1b[?25l\x1b[H\x1b[2J";
      // Cut to the width so that the message stays on one line; at 20 columns only its first 20
      // characters are sent.
      if (too_small) out += EnlargeMessage(rows, cols).substr(0, static_cast<size_t>(cols));
      // Just one of the two flags is set, so going from the blanked screen to the enlarge request,
      // or back, draws the new one.
      small_shown_ = too_small;
      blank_shown_ = !too_small;
      full_ = true;
      sgr_shown_ = -1;
      at_row_ = at_col_ = -1;
      in_dec_ = false;
      cursor_visible_shown_ = 0;
    }
    Send(out);
    return;
  }
  small_shown_ = blank_shown_ = false;
  // Cursor changes are also found only past this point, so they reach the terminal only with a new
  // buffer version or a full repaint.
  if (!full_ && video_.version() == shown_version_) return;

  if (full_) {
    out += "\x1b[0m\x1b(B\x1b[H\x1b[2J";
    // ESC [0m is the terminal's own colours, which only a monochrome
    // display takes as the normal attribute.
    sgr_shown_ = settings_.colour ? -1 : sgr_class_[0x07];
    at_row_ = 0;
    at_col_ = 0;
    in_dec_ = false;
  }
  // The cursor comes last because drawing cells moves the terminal's position and may hide the
  // cursor.
  DrawCells(&out);
  DrawCursor(&out);
  full_ = false;
  shown_version_ = video_.version();
  Send(out);
}

void TerminalDisplay::DrawCells(std::string* out) {
  const Cell* cells = video_.cells();
  for (int row = 0; row < VideoBuffer::kRows; ++row) {
    const int start = row * VideoBuffer::kCols;
    // Comparing the whole row first lets an unchanged row pass without a look at its 80 cells.
    if (!full_ && std::memcmp(cells + start, &shown_[start], sizeof(Cell) * VideoBuffer::kCols) == 0) {
      continue;
    }
    for (int col = 0; col < VideoBuffer::kCols; ++col) {
      const int i = row * VideoBuffer::kCols + col;
      const Cell c = cells[i];
      if (!full_ && c == shown_[i]) continue;
      // In colour this shortcut does not hold: the clear leaves the terminal's own background,
      // which need not be the one the attribute asks for, so blanks are painted too.
      if (full_ && c.ch == ' ' && sgr_class_[c.attr] == sgr_class_[0x07] &&
          !settings_.colour) {
        // A cleared monochrome screen already shows normal blanks.
        shown_[i] = c;
        continue;
      }
      // Hidden once before the first cell that is sent, so the cursor is not seen running across
      // the screen. An unknown state (-1) also counts as visible.
      if (cursor_visible_shown_ != 0) {
        *out += "\x1b[?25l";
        cursor_visible_shown_ = 0;
      }
      // In a run of changed cells only the first needs a move: writing column 5 leaves the
      // remembered position at 6, where the next cell goes.
      MoveTo(row, col, out);
      // Classes are compared, not attribute bytes, so neighbours that differ in attribute but look
      // the same send no new sequence.
      if (sgr_class_[c.attr] != sgr_shown_) {
        *out += sgr_[c.attr];
        sgr_shown_ = sgr_class_[c.attr];
      }
      uint8_t ch = c.ch;
      if (!settings_.colour && (c.attr & 0x77) == 0) ch = ' ';  // black on black
      if (dec_[ch] != in_dec_) {
        *out += dec_[ch] ? "\x1b(0" : "\x1b(B";
        in_dec_ = dec_[ch];
      }
      *out += glyph_[ch];
      // The buffer's own cell is remembered, even where a blank was drawn for it, because the next
      // comparison is against the buffer.
      shown_[i] = c;
      // After the last column the terminal waits to wrap; never rely on it.
      at_col_ = col + 1 < VideoBuffer::kCols ? col + 1 : -1;
    }
  }
  // Each refresh ends in the ASCII set, so text that something else writes to the terminal
  // afterwards does not turn into line graphics.
  if (in_dec_) {
    *out += "\x1b(B";
    in_dec_ = false;
  }
}

void TerminalDisplay::DrawCursor(std::string* out) {
  if (!video_.cursor_visible()) {
    if (cursor_visible_shown_ != 0) *out += "\x1b[?25l";
    cursor_visible_shown_ = 0;
    return;
  }
  // The shape's number indexes the table below, so the enumerators must run from 0 in the order
  // underline, bar, block.
  const int shape = static_cast<int>(video_.cursor_shape());
  if (shape != cursor_shape_shown_) {
    static constexpr const char* kShapes[] = {"\x1b[3 q", "\x1b[5 q", "\x1b[1 q"};
    *out += kShapes[shape];
    cursor_shape_shown_ = shape;
  }
  MoveTo(video_.cursor_row(), video_.cursor_col(), out);
  if (cursor_visible_shown_ != 1) {
    *out += "\x1b[?25h";
    cursor_visible_shown_ = 1;
  }
}

}  // namespace bramble
