// libFuzzer target: any bytes as a help file. The reader must never read
// out of bounds, and what it accepts must be a consistent window image;
// the viewer is then driven over the topics with keys taken from the
// input, so damaged links and targets reach the neighbour and history
// logic too.

#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string>
#include <string_view>
#include <vector>

#include "platform/fake_file_system.h"
#include "screen/help_file.h"
#include "screen/help_layout.h"

namespace {

using bramble::HelpTopic;

// Stops the run when an accepted topic breaks what the painter relies on.
void Check(const HelpTopic& t) {
  const size_t cells = static_cast<size_t>(t.height) * static_cast<size_t>(t.width);
  if (t.height < 1 || t.width < 1 || t.cells.size() != cells) std::abort();
  if (t.placeless_link && t.links.size() != 1) std::abort();
  for (const bramble::HelpLink& l : t.links) {
    if (l.target.size() != 8) std::abort();
    if (t.placeless_link) continue;
    if (l.row < 1 || l.row > t.height || l.col < 1 || l.col > t.width) std::abort();
    if (l.length < 0 || l.col + l.length - 1 > t.width) std::abort();
  }
}

const bramble::Keycode kKeys[] = {
    bramble::kEnter, bramble::kPgDn, bramble::kPgUp, bramble::kTab, bramble::kShiftTab,
    bramble::kHome,  bramble::kEnd,  bramble::kUp,   bramble::kDown, bramble::kLeft,
    bramble::kRight, bramble::kF1,   'A',            'M',            bramble::kEsc,
};

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  const std::string_view bytes(reinterpret_cast<const char*>(data), size);

  // The record decoder alone, in both formats.
  HelpTopic direct;
  if (bramble::ParseHelpTopic(bytes, bramble::HelpFormat::kCell, &direct)) Check(direct);
  if (bramble::ParseHelpTopic(bytes, bramble::HelpFormat::kPlane, &direct)) Check(direct);

  // The whole file through the reader.
  bramble::FakeFileSystem fs;
  fs.SetContents("TALMORE.HLP", std::vector<uint8_t>(data, data + size));
  bramble::HelpFile file(&fs, "");
  file.SetName("TALMORE");
  HelpTopic t;
  if (file.Load("HLP_MENU", &t) == bramble::HelpOutcome::kShow) Check(t);
  const std::vector<std::string> names = file.TopicNames();
  for (size_t i = 0; i < names.size() && i < 64; ++i) {
    if (file.Load(names[i], &t) == bramble::HelpOutcome::kShow) Check(t);
  }
  if (names.empty()) return 0;

  // The viewer, keys from the last bytes of the input.
  bramble::HelpViewer viewer(&file, false, 4);
  const size_t first = size > 0 ? data[0] % names.size() : 0;
  if (viewer.Open(names[first], {data[size / 2] % 26, data[size - 1] % 81, 10}) !=
      bramble::HelpOutcome::kShow) {
    return 0;
  }
  for (size_t i = 0; i < 32 && i < size && viewer.open(); ++i) {
    viewer.Key(kKeys[data[size - 1 - i] % (sizeof kKeys / sizeof kKeys[0])]);
    if (viewer.open()) {
      Check(viewer.topic());
      const int n = static_cast<int>(viewer.links().size());
      if (viewer.current_link() < -1 || viewer.current_link() >= n) std::abort();
    }
  }
  return 0;
}
