// The editor of entry fields with a numeric or date picture: the field's
// formatted text edited through PictureEdit, read back through the picture
// when the field completes (two-digit years near today's year).

#include "screen/field_entry.h"
#include "screen/picture.h"
#include "screen/picture_edit.h"

namespace bramble {

FieldEntry::Outcome FieldEntry::EditPicture(ScreenRecord& r, FieldNode& node) {
  const ScreenEntry& e = r.def->entries[node.entry];
  const Picture& picture = *e.picture;
  const uint16_t options = e.flags;
  const ScreenPoint at = engine_.EntryPoint(r, node.entry, 0);
  const VarRef var = FieldVar(r, node, 0);
  const uint8_t highlight = r.entry_highlight[node.entry];
  const uint8_t colour = r.entry_color[node.entry];
  auto formatted = [&] {
    return var.data != nullptr ? FormatPicture(Load(var), picture) : std::string(picture.width, ' ');
  };

  const bool forced = (options & (entry_flag::kInsert | entry_flag::kOverwrite)) != 0;
  const bool insert = (options & entry_flag::kInsert) ? true : (options & entry_flag::kOverwrite) ? false : insert_;
  PictureEdit edit(picture, formatted(), insert, (options & entry_flag::kImmediate) != 0);

  const bool num_lock = (options & entry_flag::kNumLock) != 0;
  if (num_lock) keyboard_.state().ForceNumLock();
  const CursorState cursor = SaveCursor();
  modified_ = false;

  Outcome outcome = Outcome::kBackward;
  for (;;) {
    WriteText(at, edit.text(), highlight);
    engine_.SetCursorShape(edit.insert() ? CursorShape::kLowerHalf : CursorShape::kNearFullBlock);
    PlaceCursor(at, edit.cursor());
    const Keycode key = ReadKey();
    if (keys_.ended()) {
      outcome = Outcome::kEnded;
      break;
    }
    const EditResult result = edit.Key(key);
    modified_ = edit.modified();
    if (result == EditResult::kBeep) {
      Refuse();
    } else if (result == EditResult::kRestart) {
      edit.Reset(formatted());
      modified_ = false;
    } else if (result == EditResult::kBackward) {
      outcome = Outcome::kBackward;
      break;
    } else if (result == EditResult::kForward) {
      if (keys_.alerted()) {  // not stored
        outcome = Outcome::kForward;
        break;
      }
      Value value = ReadPicture(edit.text(), picture, TodayYear());
      const double x = ToReal(value);
      if (!picture.is_date() && ((edit.sign() < 0 && x > 0) || (edit.sign() > 0 && x < 0))) {
        value = Value::Decimal(-x);
      }
      if ((options & entry_flag::kRequired) && ToReal(value) == 0.0) {
        Flash(at, picture.width, highlight);
        continue;
      }
      Store(r, node, value);
      outcome = Outcome::kForward;
      break;
    }
  }

  // A stored value shows as the picture formats it; going back shows the
  // variable's value again; an alerted key leaves the text as typed.
  const bool alerted = outcome == Outcome::kForward && keys_.alerted();
  WriteText(at, alerted || outcome == Outcome::kEnded ? edit.text() : formatted(), colour);
  if (!forced) insert_ = edit.insert();
  if (num_lock) keyboard_.state().RestoreNumLock();
  RestoreCursor(cursor);
  return outcome;
}

}  // namespace bramble
