#ifndef BRAMBLE_SCREEN_HELP_FILE_H_
#define BRAMBLE_SCREEN_HELP_FILE_H_

// The help file: a set of named topics, each a ready-made window image
// with optional links to other topics. This unit finds the file, checks
// it, keeps its index in memory (with the link last chosen in each topic)
// and decodes topic records into window images. It paints nothing: the
// help viewer (help_layout.h) and its painter do.
//
// File header (little-endian):
//
//   offset  width  meaning
//   0       2      signature: 0x49DE cell format, 0x49E0 plane format
//   2       4      offset of the index (above 6)
//
// Index: from its offset to the end of the file, entries of 12 bytes
// (a trailing part of an entry is ignored):
//
//   0       8      topic name, upper case, blank-padded
//   8       4      offset of the topic record
//
// Topic record:
//
//   0       2      length in bytes of the first encoded block
//   2       2      length in bytes of the second encoded block
//   4       2      reserved (written as 0, never read)
//   6       1      window height h (1 or more)
//   7       1      window width w (1 or more)
//   8       1      top row; bit 7 set: fixed placement at this row (bits
//                  0-6) and the column of byte 9; clear: the window opens
//                  next to the current field
//   9       1      left column (fixed placement only)
//   10      1      link count n
//   11      ...    links: n = 1: one 10-byte link without a place (the
//                  last 10 bytes of the 14-byte form); n >= 2: n - 1 links
//                  of 14 bytes
//   then           first encoded block, then second encoded block
//
// Link (14 bytes):
//
//   0       1      row of the link text in the window, from 1
//   1       1      column, from 1
//   2       1      length in characters
//   3       1      highlight attribute
//   4       1      normal attribute
//   5       1      hot-key letter, upper case
//   6       8      target topic name, upper case, blank-padded
//
// Encoded blocks are run-length encoded:
//   cell format:  units of 2 bytes; 0xFF, a 2-byte unit and a count byte
//                 stand for the unit repeated count times; any other unit
//                 stands for itself. The first block decodes to h x w
//                 character/attribute pairs, the second to h x w option
//                 bytes (one byte more when h x w is odd, so that it is
//                 whole units).
//   plane format: a switch byte first (0: the block holds no runs), then
//                 units of 1 byte; 0x00, a unit and a count byte stand for
//                 the unit repeated count times. The first block decodes
//                 to h x w characters followed by h x w attributes, the
//                 second to h x w option bytes.
// A block that decodes to more or fewer bytes than that, or that ends in
// the middle of a unit or a run, makes the topic unreadable.
//
// Option bytes: 0x40 (cell format) or 0x02 (plane format) marks a cell in
// reverse video, which stays reversed on a monochrome display. In the
// plane format 0x20 on a blank character lets the character on the screen
// show through, and 0x20 without 0x40 takes the attribute from the
// screen's attribute at that cell (a shadow).

#include <cstdint>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "platform/file_system.h"

namespace bramble {

inline constexpr uint16_t kHelpCellSignature = 0x49DE;
inline constexpr uint16_t kHelpPlaneSignature = 0x49E0;
inline constexpr int kHelpHeaderSize = 6;
inline constexpr int kHelpIndexEntrySize = 12;
inline constexpr int kHelpTopicHeaderSize = 11;
inline constexpr int kHelpLinkSize = 14;
inline constexpr int kHelpShortLinkSize = 10;
inline constexpr int kHelpTopicNameSize = 8;

enum class HelpFormat { kCell, kPlane };

// What an attempt to show a topic came to. Every value but kShow and
// kNothing has a message the painter shows (HelpMessageText).
enum class HelpOutcome {
  kShow,          // the topic was read
  kNothing,       // nothing to show and nothing to say (blank topic, RETURN)
  kFileNotFound,  // "Help file cannot be found"
  kNoHelp,        // "No help is available": bad signature or no index
  kNoTopic,       // "No help for this topic can be found"
};

// The message of an outcome, nullptr for kShow and kNothing.
const char* HelpMessageText(HelpOutcome outcome);

// A topic name as the index holds it: cut to 8 characters, upper case,
// blank-padded.
std::string HelpTopicName(std::string_view topic);

// A help file name as the run time keeps it: at most 78 characters, the
// file-name part upper case, ".HLP" added when it has no extension.
// Directories in front of the name keep their letter case (they name
// places on a case-sensitive file system).
std::string HelpFileName(std::string_view name);

struct HelpLink {
  int row = 0;            // in the window, from 1; 0 for the placeless link
  int col = 0;
  int length = 0;         // cut to the window's right edge
  uint8_t highlight = 0;  // attribute of the current link
  uint8_t normal = 0;     // attribute of the other links
  char hot_key = 0;       // upper case
  std::string target;     // topic name, 8 characters
};

struct HelpCell {
  uint8_t ch = ' ';
  uint8_t attr = 0x07;
  uint8_t options = 0;        // the raw option byte
  bool reverse = false;       // reverse video, kept on a monochrome display
  bool show_through = false;  // keep the character already on the screen
  bool shadow = false;        // attribute derived from the screen's (HelpShadowAttribute)
};

// The attribute a shadow cell takes over a cell of attribute `under`: its
// foreground without intensity on black.
uint8_t HelpShadowAttribute(uint8_t under);

struct HelpTopic {
  std::string name;        // 8 characters
  HelpFormat format = HelpFormat::kCell;
  int height = 0;
  int width = 0;
  bool fixed = false;      // opens at row, col whatever the field
  int row = 0;             // fixed placement (bits 0-6 of byte 8)
  int col = 0;
  bool placeless_link = false;  // n = 1: one link without a place, followed by Enter
  std::vector<HelpLink> links;
  std::vector<HelpCell> cells;  // height x width, row by row

  const HelpCell& at(int row1, int col1) const { return cells[(row1 - 1) * width + (col1 - 1)]; }
};

// Decodes a topic record held in `record` (the bytes from the record's
// offset on; bytes after the record are ignored). Returns false, with *topic unspecified,
// when the record is short, has a zero height or width, a link outside
// the window, or blocks that do not decode to exactly the window.
bool ParseHelpTopic(std::string_view record, HelpFormat format, HelpTopic* topic);

// Where the help viewer gets topics from, and where the link last chosen
// in each topic is kept. HelpFile is the real source; tests give their own.
class HelpSource {
 public:
  virtual ~HelpSource() = default;
  // Reads a topic. kShow fills *topic; every other outcome leaves it alone.
  virtual HelpOutcome Load(std::string_view topic, HelpTopic* out) = 0;
  // The number (from 1) of the link last chosen in a topic, 0 for none.
  virtual int LastLink(std::string_view topic) const = 0;
  virtual void RememberLink(std::string_view topic, int link) = 0;
};

// One help file. The file is looked for in the current directory, then in
// each directory of a PATH list (':'-separated, as the environment gives
// it), then in the folder the program was installed with; it is opened for
// each Load and closed again before Load returns.
// The index is read whole on the first Load and kept until SetName names
// another file.
class HelpFile final : public HelpSource {
 public:
  // The file system must outlive this object. installed_dir: the
  // installation's data folder, looked in last ("" for none).
  HelpFile(FileSystem* fs, std::string path_list, std::string installed_dir = "");

  // Names the help file (HelpFileName form) and forgets the index.
  void SetName(std::string_view name);
  const std::string& name() const { return name_; }
  void SetPathList(std::string path_list) { path_list_ = std::move(path_list); }

  // Finds the file: the path found, or "" when it is nowhere.
  std::string Locate();

  // Reads a topic: kFileNotFound when the file is in no directory (or
  // cannot be opened); kNoHelp for a wrong signature, an index offset at
  // or below 6 or past the end, or an empty index; kNothing for a blank
  // topic; kNoTopic when the index has no such name or its record cannot
  // be decoded.
  HelpOutcome Load(std::string_view topic, HelpTopic* out) override;
  int LastLink(std::string_view topic) const override;
  void RememberLink(std::string_view topic, int link) override;

  bool index_loaded() const { return loaded_; }
  // The names of the loaded index, in file order (8 characters each).
  std::vector<std::string> TopicNames() const;

 private:
  struct Entry {
    std::string name;      // 8 characters
    uint32_t offset = 0;   // of the topic record
    int last_link = 0;     // link last chosen, 0 none
  };
  HelpOutcome LoadIndex(File& file, uint64_t size);
  int Find(std::string_view name) const;  // index of the entry, -1 none

  FileSystem* fs_;
  std::string path_list_;
  std::string installed_dir_;
  std::string name_;
  bool loaded_ = false;
  HelpFormat format_ = HelpFormat::kCell;
  std::vector<Entry> index_;
};

}  // namespace bramble

#endif  // BRAMBLE_SCREEN_HELP_FILE_H_
