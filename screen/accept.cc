// The ACCEPT loop: which field is entered next, entered marks, back
// fields and repeat groups; SELECT, FIELD, LASTFIELD, ASK and BEEP.

#include <cstdlib>

#include "errorstate/error_table.h"
#include "screen/field_entry.h"

namespace bramble {

// Decides which field of the top screen is entered next and keeps the record of what has been
// entered. ACCEPT starts at start_field, runs fields until one is completed forward, and leaves
// the next start_field behind; SELECT overrides that choice between two calls. The state lives in
// the engine's screen record, so it changes with the top screen, and field numbers count from 1
// while the fields array counts from 0. The open hook clears the last keycode and holds a pointer
// to this object, so the object must outlive any opening of a screen.
FieldEntry::FieldEntry(ScreenEngine& engine, Keyboard& keyboard, Display& display, Speaker& speaker)
    : engine_(engine),
      keyboard_(keyboard),
      display_(display),
      speaker_(speaker),
      keys_(engine, keyboard, display) {
  engine_.set_open_hook([this] { keys_.set_last_keycode(0); });
}

// Relative operands are offset by 16384: -16383 is the field after the current one and -16385 the
// one before. The same values may arrive as unsigned 16-bit numbers, so 49153 becomes -16383
// first. The result is not checked against the field count; SELECT does that.
int FieldEntry::Absolute(int32_t operand) const {
  if (operand >= 0x8000 && operand <= 0xFFFF) operand -= 0x10000;  // a 16-bit operand
  const ScreenRecord* r = engine_.top();
  const int current = r != nullptr ? r->current_field : 0;
  if (operand == 0) return current;
  if (operand < 0) return current + (operand + 16384);
  return operand;
}

void FieldEntry::SELECT(int32_t field) {
  ScreenRecord* r = engine_.top();
  if (r == nullptr) return;
  // Field 0 means the field last completed, or field 1 before any has been. A number out of range
  // is stored as 0 and raises no error.
  const int n = field == 0 ? (r->completed_field > 0 ? r->completed_field : 1) : Absolute(field);
  r->start_field = n >= 1 && n <= r->field_count() ? n : 0;
}

int32_t FieldEntry::FIELD() {
  const ScreenRecord* r = engine_.top();
  return r != nullptr ? r->completed_field : 0;
}

int32_t FieldEntry::LASTFIELD() {
  const ScreenRecord* r = engine_.top();
  return r != nullptr ? r->field_count() : 0;
}

void FieldEntry::ASK() {
  // A key wait from inside the idle procedure is refused with an error instead of being nested.
  if (keys_.in_idle()) {
    engine_.errors().Set(err::kAskInIdle);
    return;
  }
  ReadKey();
}

void FieldEntry::BEEP(Arg frequency, Arg duration) {
  speaker_.BEEP(frequency.value_or(kDefaultBeepFrequency), duration.value_or(kDefaultBeepDuration));
}

int FieldEntry::Repetition(const ScreenRecord& r, const ScreenEntry& e) const {
  // A field outside any group counts as repetition 1, so callers can compare without a special
  // case.
  if (e.group < 0) return 1;
  return engine_.CurrentRepetition(r.def->entries[e.group]);
}

// The field that a backward step from field `from` goes to, 0 when there
// is no earlier field.
int FieldEntry::StepBack(ScreenRecord& r, int from) {
  const ScreenEntry& e = r.def->entries[r.fields[from - 1].entry];
  if (e.group >= 0 && e.kind != EntryKind::kPointField) {
    const ScreenEntry& g = r.def->entries[e.group];
    // From the first field of a later repetition the step goes to the last field of the one
    // before. In a group of fields 3 to 5 at repetition 2, field 3 lowers the index by 1 and gives
    // 5.
    if (from == g.first_field && Repetition(r, e) > 1 && g.index.data != nullptr) {
      AssignArith(g.index, ArithOp::kSubtract, Value::Long(1));
      return g.last_field;
    }
  }
  if (from <= 1) return 0;
  // Fields that were passed over are skipped. If none before this one is marked, field 1 is taken
  // even though it is not marked.
  for (int k = from - 1; k >= 1; --k) {
    if (r.fields[k - 1].entered) return k;
  }
  return 1;
}

FieldEntry::Outcome FieldEntry::RunField(ScreenRecord& r, FieldNode& node) {
  const ScreenEntry& e = r.def->entries[node.entry];
  switch (e.kind) {
    case EntryKind::kPointField: return RunPoint(r, node);
    case EntryKind::kMenuField: return RunMenu(r, node);
    case EntryKind::kPauseField: return RunPause(r, node);
    default: break;
  }
  if (e.picture == nullptr) {  // a position marker
    // A marker takes no input and completes at once. Clearing its mark keeps StepBack from
    // stopping on it.
    node.entered = false;
    return Outcome::kForward;
  }
  return e.picture->is_string() ? EditString(r, node) : EditPicture(r, node);
}

// Gives the number of the completed field, or 0 when the call is refused, there is no screen or
// field, or entry ended without completing one.
int FieldEntry::ACCEPT() {
  if (keys_.in_idle()) {
    engine_.errors().Set(err::kAskInIdle);
    return 0;
  }
  if (!engine_.RequireScreen()) return 0;
  ScreenRecord& r = *engine_.top();
  modified_ = false;
  if (r.field_count() == 0) return 0;

  // A field selected away from the one last completed: the fields in
  // between count as not entered.
  int current = r.field(r.start_field) != nullptr ? r.start_field : 1;
  // With field 2 completed and field 6 selected, fields 3, 4 and 5 lose their marks. Both ends
  // keep theirs, and neighbouring fields leave nothing to clear.
  const int low = std::min(current, r.completed_field), high = std::max(current, r.completed_field);
  if (high - low > 1) {
    for (int k = low + 1; k < high; ++k) r.fields[k - 1].entered = false;
  }
  // The group whose last field was completed, when it asked to advance.
  const int advancing = r.advance && r.field(r.completed_field) != nullptr
                            ? r.def->entries[r.fields[r.completed_field - 1].entry].group
                            : -1;
  // The request holds for one call only; it has been read into advancing above.
  r.advance = false;

  for (bool first_pass = true;; first_pass = false) {
    FieldNode& node = r.fields[current - 1];
    const ScreenEntry& e = r.def->entries[node.entry];
    if (current != r.current_field) r.previous_field = r.current_field;
    r.current_field = current;
    // The index moves here and not when the last field was completed, so the program still finds
    // it on the finished repetition between the two calls. If SELECT led out of the group, it does
    // not move at all.
    if (first_pass && advancing >= 0 && e.group == advancing) {
      const ScreenEntry& g = r.def->entries[advancing];
      if (g.index.data != nullptr) AssignArith(g.index, ArithOp::kAdd, Value::Long(1));
    }

    node.entered = true;
    r.has_field_help = e.help.present() && e.help.Text().find_first_not_of(' ') != std::string::npos;
    r.field_help = r.has_field_help ? e.help.Text() : std::string();
    const ScreenPoint at = engine_.EntryPoint(r, node.entry, 0);
    const int height = e.kind == EntryKind::kPointField ? e.height : 1;
    engine_.set_last_position({at.row, at.col, height, ScreenEngine::EntryWidth(e)});
    r.completed_field = current;

    const Outcome outcome = RunField(r, node);
    // completed_field already names this field although the call gives 0.
    if (outcome == Outcome::kEnded) return 0;
    if (outcome == Outcome::kForward) break;

    // Backward: to the back field, else the nearest entered field.
    if (e.group < 0) node.entered = false;
    // A back field named in the declaration goes before the search. When neither finds a field,
    // the loop runs the same one again.
    if (e.back_field != 0 && r.field(e.back_field) != nullptr) {
      current = e.back_field;
    } else if (const int back = StepBack(r, current); back != 0) {
      current = back;
    } else {
      Refuse();
    }
  }

  // The next field: the group's first again while repetitions are left.
  const ScreenEntry& e = r.def->entries[r.fields[current - 1].entry];
  int next = current + 1;
  if (e.group >= 0 && e.kind != EntryKind::kPointField) {
    const ScreenEntry& g = r.def->entries[e.group];
    // In a group of fields 3 to 5 with 4 repetitions, completing 5 at repetition 2 leads back to 3
    // and asks for the advance; at repetition 4 it leads on to 6.
    if (current == g.last_field && Repetition(r, e) < g.repetitions()) {
      next = g.first_field;
      r.advance = true;
    }
  }
  // After the last field 0 is stored, and the next ACCEPT begins at field 1.
  r.start_field = next <= r.field_count() ? next : 0;
  return current;
}

}  // namespace bramble
