#ifndef BRAMBLE_TOOLS_HELP_COMPILER_H_
#define BRAMBLE_TOOLS_HELP_COMPILER_H_

// The help compiler: turns the readable source of a help file into the
// help file the viewer reads (cell format, signature 0x49DE; the layout is
// in screen/help_file.h).
//
// Source notation (UTF-8 text, one directive a line):
//
//   # text            a comment (a line whose first non-blank is '#')
//   topic NAME        starts a topic; NAME has 1-8 characters and is
//                     stored upper case
//   size ROWS COLS    the window, frame included: 3-25 rows, 10-80 columns
//   place field       the window opens next to the current field
//   place ROW COL     the window always opens at this row and column; it
//                     must fit on the 80 x 25 screen
//   colour AA         the text attribute (two hex digits); the window is
//                     cleared to it
//   frame STYLE AA    frame "single", "double" or "none", and its attribute
//   title "TEXT"      centred in the top frame line
//   links NN HH       attributes of a link: normal and current (highlight)
//   footer "TEXT"     centred on the last row inside the frame, with a
//                     dividing line above it ("" for none)
//   next NAME [K]     a single link without a place, which Enter follows
//                     (hot key K, default the first letter of NAME); a
//                     topic with it has no other links
//   text              the rows of the window follow, each a line starting
//                     with '|' (leading blanks before the '|' are ignored);
//                     the first row is the first inside the frame, and the
//                     text starts one column in from the frame
//   end               ends the topic
//
// size, place, colour, frame, links and footer given outside a topic
// become the defaults of the topics after them; given inside a topic they
// apply to it alone. In the rows of text:
//
//   {Shown text>NAME}    a link to topic NAME, hot key the first letter of
//   {Shown text>NAME/K}  the text (or K); painted in the normal link colour
//   {=AA:text}           text in attribute AA; {=AAr:text} also marks the
//                        cells reverse video (kept on monochrome displays)
//   {{                   a '{'
//
// Every character must exist in code page 437 (box-drawing characters do).
// Compilation fails, naming the line, on an unknown directive, a row or
// footer wider than the window, more rows than fit, a link to a topic that
// does not exist, a window that does not fit on the screen, a topic name
// used twice, or a topic that grows past the format's 64 KB blocks.

#include <string>
#include <string_view>

namespace bramble {

struct HelpCompileError {
  int line = 0;          // line of the source, from 1 (0: the whole source)
  std::string message;
};

// Compiles help source into the bytes of a help file. Returns true with
// *file filled, or false with *error set and *file unspecified.
bool CompileHelp(std::string_view source, std::string* file, HelpCompileError* error);

// The cell-format encoding of a byte string of whole 2-byte units: runs of
// three or more equal units, and every unit starting with 0xFF, become
// 0xFF, unit, count.
std::string EncodeHelpCells(std::string_view units);

}  // namespace bramble

#endif  // BRAMBLE_TOOLS_HELP_COMPILER_H_
