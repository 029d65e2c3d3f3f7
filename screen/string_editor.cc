// The editor of entry fields with a text picture: the field's text in its
// window, in the highlight colour while it is edited; required, upper
// case, left-justify, NumLock, immediate and insert/overwrite options.

#include "screen/field_entry.h"
#include "screen/picture.h"
#include "screen/string_edit.h"

namespace bramble {
namespace {

bool AllBlank(const std::string& s) { return s.find_first_not_of(' ') == std::string::npos; }

// Keeps the width by moving leading blanks to the end: "  ab " gives "ab   ", and an all-blank
// text stays blank.
std::string LeftJustified(const std::string& s) {
  const size_t first = s.find_first_not_of(' ');
  std::string out = first == std::string::npos ? std::string() : s.substr(first);
  out.resize(s.size(), ' ');
  return out;
}

}  // namespace

// Runs one edit of the field: draw the window, read a key, let StringEdit apply it, act on the
// result. The variable is written only when the field completes forward without an alerted key.
// The loop is left by break alone, so the restoring steps at the end run for every outcome.
FieldEntry::Outcome FieldEntry::EditString(ScreenRecord& r, FieldNode& node) {
  const ScreenEntry& e = r.def->entries[node.entry];
  const uint16_t options = e.flags;
  const ScreenPoint at = engine_.EntryPoint(r, node.entry, 0);
  const VarRef var = FieldVar(r, node, 0);
  const int window = ScreenEngine::EntryWidth(e);
  const uint8_t highlight = r.entry_highlight[node.entry];
  const uint8_t colour = r.entry_color[node.entry];

  const bool forced = (options & (entry_flag::kInsert | entry_flag::kOverwrite)) != 0;
  const bool keyboard_insert = insert_;
  // When both flags are set, insert wins over overwrite.
  const bool insert = (options & entry_flag::kInsert) ? true : (options & entry_flag::kOverwrite) ? false : insert_;
  StringEditOptions edit_options;
  edit_options.upper = (options & entry_flag::kUpper) != 0;
  edit_options.immediate = (options & entry_flag::kImmediate) != 0;
  edit_options.numeric = var.data != nullptr && var.numeric();
  // A field without storage is edited as blanks of the picture's width.
  const std::string text = var.data != nullptr ? FormatPicture(Load(var), *e.picture)
                                               : std::string(e.picture->width, ' ');
  StringEdit edit(text, window, edit_options, insert);

  const bool num_lock = (options & entry_flag::kNumLock) != 0;
  if (num_lock) keyboard_.state().ForceNumLock();
  const CursorState cursor = SaveCursor();
  modified_ = false;

  Outcome outcome = Outcome::kBackward;
  for (;;) {
    WriteText(at, edit.window_text(), highlight);
    engine_.SetCursorShape(edit.insert() ? CursorShape::kLowerHalf
                           : edit_options.numeric ? CursorShape::kNearFullBlock
                                                  : CursorShape::kUnderline);
    PlaceCursor(at, edit.cursor() - edit.scroll());
    const Keycode key = ReadKey();
    // Tested before the key is used, so when input has ended the edit stays as it was.
    if (keys_.ended()) {
      outcome = Outcome::kEnded;
      break;
    }
    const EditResult result = edit.Key(key);
    // The Ins key carries over to later fields only if this field doesn't force a mode.
    if (!forced) insert_ = edit.insert();
    modified_ = edit.modified();
    if (result == EditResult::kBeep) {
      Refuse();
    } else if (result == EditResult::kBackward) {
      outcome = Outcome::kBackward;
      break;
    } else if (result == EditResult::kForward) {
      if (keys_.alerted()) {  // shown, neither checked nor stored
        outcome = Outcome::kForward;
        break;
      }
      if ((options & entry_flag::kRequired) && AllBlank(edit.text())) {
        Flash(at, window, highlight);
        // Back to the loop with the edit unchanged; the next pass draws the text again over the
        // flash.
        continue;
      }
      const std::string typed = (options & entry_flag::kLeftJustify) ? LeftJustified(edit.text()) : edit.text();
      Store(r, node, Value::VarText(typed));
      outcome = Outcome::kForward;
      break;
    }
  }

  // Shown in the field's colour: the stored value as the picture shows it,
  // or the text as it stands.
  const bool stored = outcome == Outcome::kForward && !keys_.alerted();
  // The unstored text is shown from its first character, whatever the scroll position was during
  // the edit.
  WriteText(at, stored ? FieldText(r, node, 0) : edit.text().substr(0, static_cast<size_t>(window)), colour);
  if (forced) insert_ = keyboard_insert;
  if (num_lock) keyboard_.state().RestoreNumLock();
  RestoreCursor(cursor);
  return outcome;
}

}  // namespace bramble
