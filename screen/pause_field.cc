// Pause fields: a prompt shown at the field's place while one key is
// awaited; Esc and Up go back, any other key goes on.

#include <vector>

#include "screen/field_entry.h"

namespace bramble {

FieldEntry::Outcome FieldEntry::RunPause(ScreenRecord& r, FieldNode& node) {
  const ScreenEntry& e = r.def->entries[node.entry];
  const std::string prompt = e.prompt.Text();
  const ScreenPoint at = engine_.EntryPoint(r, node.entry, 0);
  const int offset = (at.row - 1) * VideoBuffer::kCols + at.col - 1;
  std::vector<Cell> under(prompt.size());
  if (!prompt.empty()) {
    engine_.writer().ReadCells(offset, under.data(), static_cast<int>(under.size()));
    WriteText(at, prompt, r.entry_color[node.entry]);
  }
  modified_ = false;
  const Keycode key = ReadKey();
  if (!prompt.empty()) engine_.writer().PutCells(offset, under.data(), static_cast<int>(under.size()));
  if (keys_.ended()) return Outcome::kEnded;
  if (key == kEsc || key == kUp) return Outcome::kBackward;
  modified_ = true;
  return Outcome::kForward;
}

}  // namespace bramble
