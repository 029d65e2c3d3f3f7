// OPEN_SCREEN: placing the window, saving what lies under it, clearing it
// and painting its entries in three passes (fields and colour blocks,
// colours, texts).

#include <algorithm>
#include <new>

#include "errorstate/error_table.h"
#include "screen/menu_links.h"
#include "screen/rle.h"
#include "screen/screen_engine.h"

namespace bramble {

// Sets the record's size and its 1-based top left corner. Rows and columns are decided separately:
// after the anchor when the window fits there, else before it, else centred.
void ScreenEngine::Place(const ScreenHeader& h, ScreenRecord* r) const {
  const int height = h.height == 0 ? VideoBuffer::kRows : std::min<int>(h.height, VideoBuffer::kRows);
  const int width = h.width == 0 ? VideoBuffer::kCols : std::min<int>(h.width, VideoBuffer::kCols);
  r->height = height;
  r->width = width;
  if (h.height == 0) {
    r->top = 1;
    r->left = 1;
    return;
  }
  // Anchor: the last position, or the window's own row and column.
  int row = std::clamp(last_.row, 0, VideoBuffer::kRows);
  int col = last_.col;
  int offset = last_.width;
  if (h.row.present()) {
    // One less than the wanted row, because the window starts on the row after the anchor: 5
    // becomes 4 here and gives top 5.
    row = CutRow(h.row.Long()) - 1;
    offset = 0;
  }
  if (h.col.present()) {
    col = h.col.Long();
    offset = 0;
  }
  col = CutCol(col);
  // With the anchor on row 23 and height 5, only 2 rows remain below, so the window takes rows 18
  // to 22. Height 14 at row 12 fits on neither side and is centred, with top 6.
  if (25 - row >= height) {
    r->top = row + 1;
  } else if (row - 1 < height) {
    r->top = (25 - height) / 2 + 1;
  } else {
    r->top = row - height;
  }
  // The offset steps past the width of the last position: column 10 and width 5 give left 15. At
  // column 70 with that width, a window 20 wide has only 6 columns left, so it takes columns 51 to
  // 70.
  if (81 - col - offset >= width) {
    r->left = col + offset;
  } else if (col < width) {
    r->left = (80 - width) / 2 + 1;
  } else {
    r->left = col - width + 1;
  }
}

// The record made here keeps a pointer to def, so def must outlive the open screen.
void ScreenEngine::OPEN_SCREEN(const ScreenDef& def) {
  try {
    OpenInto(def);
  } catch (const std::bad_alloc&) {
    errors_.Fatal(err::kInsufficientMemory, "OPEN_SCREEN");
  }
}

void ScreenEngine::OpenInto(const ScreenDef& def) {
  const ScreenHeader& h = def.header;
  // A copy of the whole screen for windows that keep what is underneath.
  std::vector<Cell> copy;
  // Taken before the window is cleared, because PaintBlock later needs the characters that the
  // clearing wipes out.
  if (h.flags & (header_flag::kNoClear | header_flag::kKeepCopy)) {
    copy.assign(video_.cells(), video_.cells() + VideoBuffer::kCells);
  }
  // A full screen closes every open screen without restoring them.
  const bool full = h.height == 0;
  if (full) stack_.clear();
  stack_.push_back(std::make_unique<ScreenRecord>());
  ScreenRecord& r = *stack_.back();
  r.def = &def;
  r.owner = scopes_.empty() ? 0 : scopes_.back();
  // With an empty topic the key reader falls through to its default help topic, unless the current
  // field names one.
  r.screen_help = h.help.present() ? h.help.Text() : std::string();

  // Placement.
  Place(h, &r);

  // Screen colour.
  uint8_t colour = (h.flags & header_flag::kCurrentColor) ? colors_.screen_color() : h.color;
  // Blink and intensity go in before the swap, so that it works on the complete attribute: 0x17
  // with both flags is 0x9F by then.
  if (h.flags & header_flag::kBlink) colour |= 0x80;
  if (h.flags & header_flag::kIntensity) colour |= 0x08;
  if (h.flags & header_flag::kSwap) colour = SwapColours(colour);
  colour = colors_.Mono(colors_.Override(colour));
  colors_.set_screen_color(colour);
  r.screen_color = colour;

  // Border.
  r.border = colors_.border_owned() ? 0xFF : h.border;
  // 0xFF leaves the border on the screen alone, whether it comes from the header or from
  // border_owned().
  if (r.border != 0xFF) SetBorder(r.border);

  // Save the window's rectangle (nothing for a full screen).
  if (!full) {
    // Cells are kept row after row without gaps: in a window 40 wide, the third row starts at
    // index 80. This has to happen before the clearing below.
    r.save.resize(static_cast<size_t>(r.height * r.width));
    for (int row = 0; row < r.height; ++row) {
      writer_.ReadCells((r.top - 1 + row) * VideoBuffer::kCols + r.left - 1,
                        &r.save[static_cast<size_t>(row * r.width)], r.width);
    }
    r.saved = true;
  }

  // Clear.
  if (!(h.flags & header_flag::kNoClear)) {
    for (int row = 0; row < r.height; ++row) {
      writer_.Fill(r.top + row, r.left, r.width, ' ', colour, cell_flag::kAttr);
    }
  }

  // Attribute map.
  attr_map_.assign(VideoBuffer::kCells, colour);
  // The map must agree with what the window shows, since kColorUnder entries take their colour
  // from it. With kCurrentColor the cells keep their attributes and the map copies them; otherwise
  // the cells are recoloured to the value the map already holds.
  if (h.flags & header_flag::kNoClear) {
    for (int row = 0; row < r.height; ++row) {
      const int at = (r.top - 1 + row) * VideoBuffer::kCols + r.left - 1;
      if (h.flags & header_flag::kCurrentColor) {
        for (int i = 0; i < r.width; ++i) attr_map_[at + i] = video_.at(at + i).attr;
      } else {
        writer_.Recolour(r.top + row, r.left, r.width, colour);
      }
    }
  }

  // Pass 1: field nodes, menu items, colour blocks.
  FieldNode* menu = nullptr;
  int items_left = 0;
  for (int i = 0; i < static_cast<int>(def.entries.size()); ++i) {
    const ScreenEntry& e = def.entries[i];
    // A menu ends at the first entry that is no menu item, or when its item count is used up. The
    // pointer leads into r.fields, so it is dropped before another field is added and could move
    // the nodes.
    if (menu != nullptr && (e.kind != EntryKind::kMenuItem || items_left == 0)) {
      ComputeMenuLinks(&menu->items);
      menu = nullptr;
    }
    if (IsField(e.kind)) {
      FieldNode node;
      node.number = r.field_count() + 1;
      node.entry = i;
      // Each repetition gets its own slot, filled with the bytes the variable holds at opening: a
      // group of 5 starts with 5 equal copies.
      if (e.group >= 0 && e.has_var()) {
        const std::vector<uint8_t> value(e.var.data, e.var.data + e.var.width);
        node.slots.assign(static_cast<size_t>(def.entries[e.group].repetitions()), value);
      }
      r.fields.push_back(std::move(node));
      if (e.kind == EntryKind::kMenuField && e.item_count > 0) {
        menu = &r.fields.back();
        items_left = e.item_count;
      }
    } else if (menu != nullptr) {
      const ScreenPoint p = EntryPoint(r, i, 1);
      menu->items.push_back(MenuItemNode{i, p.row, p.col, EntryWidth(e)});
      --items_left;
    } else if (e.kind == EntryKind::kColorBlock) {
      PaintBlock(&r, i, copy);
    }
  }
  // A menu whose items are the last entries has no later entry to end it in the loop, so its links
  // are computed here.
  if (menu != nullptr) ComputeMenuLinks(&menu->items);

  // Pass 2: colours.
  ComputeColours(&r);
  // Pass 3: texts, and the colours of screen strings and fields.
  Paint(&r);
  // Field 1 is current.
  r.current_field = r.field_count() > 0 ? 1 : 0;
  r.previous_field = 0;
  r.completed_field = 0;
  if (open_hook_) open_hook_();
}

// Paints a colour block once per repetition of its group, or once without a group. Blocks are
// painted in entry order, so a later one covers an earlier one in both the screen and the
// attribute map.
void ScreenEngine::PaintBlock(ScreenRecord* r, int entry, const std::vector<Cell>& copy) {
  const ScreenEntry& e = r->def->entries[entry];
  const int reps = e.group >= 0 ? r->def->entries[e.group].repetitions() : 1;
  const uint8_t colour = colors_.Override(e.color);
  const bool own_colour = !(e.flags & entry_flag::kColorUnder);
  for (int k = 1; k <= reps; ++k) {
    const ScreenPoint p = EntryPoint(*r, entry, k);
    // Cut at the right edge: a block at column 75 with width 10 gets 6 cells, 75 to 80. Without
    // the cut, the map and the copy would be addressed on into the next row.
    const int width = std::min<int>(e.width, VideoBuffer::kCols - p.col + 1);
    for (int row = 0; row < e.height && p.row + row <= VideoBuffer::kRows; ++row) {
      const int at = (p.row - 1 + row) * VideoBuffer::kCols + p.col - 1;
      std::string chars(static_cast<size_t>(width), ' ');
      if (e.flags & entry_flag::kKeepChars) {
        for (int i = 0; i < width; ++i) {
          // The copy still has the characters from before the clearing; without one, the cells are
          // read as they stand now.
          chars[i] = static_cast<char>(copy.empty() ? video_.at(at + i).ch : copy[at + i].ch);
        }
      }
      if (own_colour) {
        writer_.Write(p.row + row, p.col, chars, colour, cell_flag::kAttr);
        std::fill_n(attr_map_.begin() + at, width, colour);
      } else {
        // The map is left alone here, so entries on top of the block still find the colour beneath
        // it.
        writer_.Write(p.row + row, p.col, chars, 0, 0);
      }
    }
  }
}

// Works out one normal and one highlight colour per entry, after the colour blocks have filled the
// attribute map. The first repetition's position decides for all of them. Repeat groups keep 0 for
// both colours; texts, picture strings and colour blocks keep 0 as highlight.
void ScreenEngine::ComputeColours(ScreenRecord* r) {
  const auto& entries = r->def->entries;
  r->entry_color.assign(entries.size(), 0);
  r->entry_highlight.assign(entries.size(), 0);
  for (int i = 0; i < static_cast<int>(entries.size()); ++i) {
    const ScreenEntry& e = entries[i];
    if (e.kind == EntryKind::kRepeatGroup) continue;
    const ScreenPoint p = EntryPoint(*r, i, 1);
    uint8_t c = (e.flags & entry_flag::kColorUnder)
                    ? attr_map_[(p.row - 1) * VideoBuffer::kCols + p.col - 1]
                    : colors_.Override(e.color);
    if (e.flags & entry_flag::kBlink) c |= 0x80;
    if (e.flags & entry_flag::kIntensity) c |= 0x08;
    if (e.flags & entry_flag::kSwap) c = SwapColours(c);
    c = colors_.Mono(c);
    r->entry_color[i] = c;
    if (e.kind == EntryKind::kText || e.kind == EntryKind::kPictureString ||
        e.kind == EntryKind::kColorBlock) {
      continue;
    }
    const bool reverse = (e.flags & entry_flag::kReverseHighlight) != 0;
    uint8_t h = reverse ? SwapColours(c) : e.highlight;
    h = colors_.Mono(colors_.OverrideHighlight(h));
    // The mappings can turn the reversed colour back into the normal one, which would hide the
    // highlight. The plain swap is then used unmapped.
    if (reverse && h == c) h = SwapColours(c);
    r->entry_highlight[i] = h;
  }
}

// Uses the colours from ComputeColours, so it must run after it. Colour blocks are skipped, having
// been painted in the first pass, and so are fields without a picture.
void ScreenEngine::Paint(ScreenRecord* r) {
  const auto& entries = r->def->entries;
  for (int i = 0; i < static_cast<int>(entries.size()); ++i) {
    const ScreenEntry& e = entries[i];
    const bool text_kind = e.kind == EntryKind::kMenuItem || e.kind == EntryKind::kText ||
                           e.kind == EntryKind::kPictureString;
    const bool field_kind = (e.kind == EntryKind::kEntryField || e.kind == EntryKind::kMenuField) &&
                            e.picture != nullptr;
    if (!text_kind && !field_kind) continue;
    const std::string text = !e.has_text() || e.kind == EntryKind::kPictureString ? std::string()
                             : (e.flags & entry_flag::kRle)                      ? DecodeRle(e.text)
                                                                                 : e.text;
    const int reps = e.group >= 0 ? entries[e.group].repetitions() : 1;
    for (int k = 1; k <= reps; ++k) {
      const ScreenPoint p = EntryPoint(*r, i, k);
      // Only entries with text of their own write characters. Picture strings and fields just have
      // their cells recoloured here, over the entry's full width.
      if (text_kind && e.has_text() && e.kind != EntryKind::kPictureString) {
        writer_.Write(p.row, p.col, text, r->entry_color[i], cell_flag::kAttr | cell_flag::kSkipZero);
      } else {
        writer_.Recolour(p.row, p.col, EntryWidth(e), r->entry_color[i]);
      }
    }
  }
}

}  // namespace bramble
