#ifndef BRAMBLE_SCREEN_SCREEN_RECORD_H_
#define BRAMBLE_SCREEN_SCREEN_RECORD_H_

// The run-time state of one open screen, kept on the screen stack: where
// its window is, what lay under it, the colours its entries were given
// when it opened, and one node per field with what the field loop needs
// (entered marks, menu items and their neighbours, the value slots of
// fields in repeat groups).

#include <cstdint>
#include <string>
#include <vector>

#include "data/value.h"
#include "platform/video_buffer.h"
#include "screen/screen_def.h"

namespace bramble {

// A menu item of a menu field. Neighbours are indices into the menu's
// items, -1 where there is none.
struct MenuItemNode {
  int entry = -1;  // index of the item in the definition
  int row = 0;     // absolute place and width on the screen
  int col = 0;
  int width = 0;
  int up = -1, down = -1, left = -1, right = -1;
};

struct FieldNode {
  int number = 0;        // field number, from 1
  int entry = -1;        // index of the field's entry in the definition
  bool entered = false;  // the field loop's "entered" mark
  // For a field with a variable inside a repeat group: one copy of the
  // variable's storage per repetition (repetition k in slots[k - 1]).
  std::vector<std::vector<uint8_t>> slots;
  std::vector<MenuItemNode> items;  // menu fields

  // The value slot of repetition k (1-based) as a variable of the field's
  // type; a view with no storage when there is no such slot.
  VarRef Slot(const ScreenEntry& e, int k);
};

struct ScreenRecord {
  const ScreenDef* def = nullptr;
  int owner = 0;              // the procedure scope that opened it (0: none)

  int current_field = 0;      // number of the field being entered, 0 none
  int previous_field = 0;     // number of the field entered before
  int completed_field = 0;    // what FIELD gives
  int start_field = 0;        // the field the next ACCEPT starts at (0: the first)
  bool advance = false;       // the field loop moves a repeat group on
  std::vector<FieldNode> fields;

  uint8_t screen_color = 0x07;  // effective colour of the screen
  uint8_t border = 0xFF;        // border colour index as used
  std::string screen_help;      // help topic of the header
  std::string field_help;       // help topic of the field being entered
  bool has_field_help = false;

  // Per entry of the definition: the effective colour (byte 4) and the
  // effective highlight colour (byte 10) computed at open.
  std::vector<uint8_t> entry_color;
  std::vector<uint8_t> entry_highlight;

  int top = 1, left = 1;        // absolute position of the window
  int height = 25, width = 80;
  bool saved = false;           // save holds what lay under the window
  std::vector<Cell> save;       // height x width cells, row by row

  int field_count() const { return static_cast<int>(fields.size()); }
  // The node of field n (1-based), nullptr when there is none.
  FieldNode* field(int n) { return n >= 1 && n <= field_count() ? &fields[n - 1] : nullptr; }
  FieldNode* current() { return field(current_field); }
  // The help topic in force: the field's, else the screen's.
  const std::string& help_topic() const { return has_field_help ? field_help : screen_help; }
};

}  // namespace bramble

#endif  // BRAMBLE_SCREEN_SCREEN_RECORD_H_
