/*
 * Runs a declared form: Run prepares the storage and the screen, then hands the procedure loop
 * callbacks that return to this object. Handle sends each completed field to the first-field,
 * checking, saving or confirming step by its number. The file's record buffer is the working copy
 * throughout, except that limited numbers are edited in staged_ and enter the record only once
 * typed and in range. Lookups overwrite that buffer, so Reread rebuilds it from the record and the
 * screen.
 */
#include "app/form_engine.h"

#include "app/form_screen.h"
#include "data/string_functions.h"
#include "errorstate/error_table.h"

namespace bramble {
namespace {

constexpr char kAdded[] = "Record will be Added";
constexpr char kChanged[] = "Record will be Changed";
constexpr char kDuplicate[] = "CREATES DUPLICATE KEY";
constexpr char kTooLarge[] = "NUMBER TOO LARGE";
constexpr char kConfirm[] = "Press Enter to Delete";

}  // namespace

FormRun::FormRun(Program& p, const FormKind& kind) : p_(p), k_(kind) {}

void RunForm(Program& p, const FormKind& kind) { FormRun(p, kind).Run(); }

void FormRun::Run() {
  Checkbook& cb = p_.cb;
  FileEngine& e = p_.engine;
  ScreenScope scope(p_.screen);
  // Sized before the screen is built, because the screen keeps pointers into this storage;
  // resizing it later would leave them dangling.
  staged_.assign(k_.fields.size(), {});
  // Indexed by field number, with 0 unused: three entry fields are 2 to 4, the save point 5 and
  // the pause field 6, so seven places are needed.
  typed_.assign(k_.fields.size() + 4, false);
  for (size_t i = 0; i < k_.fields.size(); ++i) {
    if (k_.fields[i].limit != 0) Assign(VarRef::Long(staged_[i].data()), k_.fields[i].var.Get());
  }
  FormScreen fs = BuildFormScreen(k_, staged_);
  def_ = std::move(fs.def);
  message_ = fs.message;
  shown_ = std::move(fs.shown);
  p_.screen.OPEN_SCREEN(def_);
  p_.screen.SETCURSOR();
  p_.fields.DISPLAY();
  recno_ = cb.ACTION.Long() == 1 ? 0 : e.POINTER(k_.file);
  given_.assign(k_.file.record(), k_.file.record() + k_.file.record_length());

  ProcedureLoop loop;
  loop.keys = k_.keys;
  loop.at_top = [this] { return AtTop(); };
  loop.after_entry = [this](Keycode key) { return AfterEntry(key); };
  loop.handle = [this](int field, Keycode key) { return Handle(field, key); };
  RunProcedureLoop(p_, loop);
}

Step FormRun::Refuse(int field) {
  p_.fields.BEEP();
  p_.fields.SELECT(field);
  return Step::kRefuse;
}

void FormRun::ShowMessage() {
  ScreenVar(p_.screen, def_, message_).Assign(Value::Text(CENTER(p_.cb.MESSAGE.Text(), 30)));
}

void FormRun::Reread() {
  FileEngine& e = p_.engine;
  if (recno_ != 0) {
    e.CLEAR(k_.file);
    e.GET(k_.file, recno_);
  } else {
    // A new record: as the form was given it (with the number its list
    // prepared), not blank.
    std::copy(given_.begin(), given_.end(), k_.file.record());
  }
  // UPDATE brings the screen's values back over the reread record, but limited fields land in
  // staged_, so TakeTyped must follow to carry them on.
  p_.fields.UPDATE();
  TakeTyped();
}

// An untyped or out-of-range number is skipped without a message, leaving the record's value;
// CheckField is where it gets refused.
void FormRun::TakeTyped() {
  for (size_t i = 0; i < k_.fields.size(); ++i) {
    const FormField& f = k_.fields[i];
    if (f.limit == 0 || !typed_[static_cast<size_t>(field_number(i))]) continue;
    const int32_t v = ToLong(Load(VarRef::Long(staged_[i].data())));
    if (v >= 0 && v <= f.limit) f.var = v;
  }
}

Step FormRun::AtTop() {
  ShowMessage();
  for (size_t i = 0; i < k_.shown.size(); ++i) {
    ScreenVar(p_.screen, def_, shown_[i]).Assign(k_.shown[i].value.Get());
  }
  if (k_.at_top) k_.at_top(*this);
  return Step::kGoOn;
}

Step FormRun::AfterEntry(Keycode key) {
  const int field = p_.fields.FIELD();
  if (p_.fields.modified() && field >= 1 && field < static_cast<int>(typed_.size())) typed_[field] = true;
  const int32_t action = p_.cb.ACTION.Long();
  // Action 3 sets no text here, so the delete message chosen in FirstField stays.
  if (action == 1) p_.cb.MESSAGE = kAdded;
  else if (action == 2) p_.cb.MESSAGE = kChanged;
  return k_.after_entry ? k_.after_entry(*this, key) : Step::kGoOn;
}

Step FormRun::Handle(int field, Keycode key) {
  if (field == 1) return FirstField(key);
  if (field < save_point()) return CheckField(static_cast<size_t>(field - 2), key);
  if (field == save_point()) return Save();
  if (field == pause_field()) {
    if (key != kEnter && key != kCtrlEnter) return Refuse(field);
    if (in_use_) return Step::kLeave;
    // The save point is numbered just before the pause field, so the confirmed delete has to step
    // back to it.
    p_.fields.SELECT(save_point());
  }
  return Step::kGoOn;
}

Step FormRun::FirstField(Keycode key) {
  if (key == kEsc) return Step::kLeave;
  const int32_t action = p_.cb.ACTION.Long();
  if (action == 2 && k_.change_starts_at != 0) p_.fields.SELECT(k_.change_starts_at);
  if (action == 3) {
    if (k_.delete_check) {
      in_use_ = k_.delete_check(*this);
    } else {
      p_.cb.MESSAGE = kConfirm;
      in_use_ = false;
    }
    // A delete skips the entry fields and their checks; in_use_ then decides whether Enter deletes
    // or just leaves.
    p_.fields.SELECT(pause_field());
  }
  return Step::kGoOn;
}

Step FormRun::CheckField(size_t i, Keycode key) {
  const FormField& f = k_.fields[i];
  const int number = field_number(i);
  if (f.limit != 0 && typed_[static_cast<size_t>(number)]) {
    const int32_t typed = ToLong(Load(VarRef::Long(staged_[i].data())));
    // Compared as a LONG before it is stored: in a two-byte variable 70000 would already have
    // wrapped to 4464.
    if (typed > f.limit) {
      p_.cb.MESSAGE = kTooLarge;
      return Refuse(number);
    }
    // A '-' completes a number field negative, but these fields hold
    // counts: their pictures show no sign, and the value read back from
    // the screen would be another number than the one checked.
    if (typed < 0) return Refuse(number);
    f.var = typed;
  }
  if (f.rule != FieldRule::kNone && !IsTrue(f.var.Get())) return Refuse(number);
  if (f.rule == FieldRule::kUnique) {
    FileEngine& e = p_.engine;
    e.GET(k_.file, *f.key);
    // Finding the record being changed is no duplicate. An add has recno_ 0, so a match on any
    // stored record is refused. Either way GET has disturbed the buffer, hence the Reread on both
    // paths.
    if (e.ERRORCODE() == 0 && e.POINTER(k_.file) != recno_) {
      Reread();
      p_.cb.MESSAGE = kDuplicate;
      return Refuse(number);
    }
    Reread();
  }
  return f.handler ? f.handler(*this, key) : Step::kGoOn;
}

Step FormRun::Save() {
  FileEngine& e = p_.engine;
  // Done ahead of both kinds of save, so a form's own save hook also finds the typed numbers in
  // the record.
  TakeTyped();
  if (k_.save) return k_.save(*this);
  e.LOGOUT(kUpdateLog);
  const int error = k_.write ? k_.write(*this) : DefaultWrite();
  if (error != 0) {
    // Nothing half-done stays: the log puts back what was written.
    const std::string text = e.ERRORCODE() == error ? e.ERROR() : std::string(ErrorText(error));
    e.ROLLBACK(kUpdateLog);
    p_.errors.STOP(text);
    return Step::kLeave;
  }
  e.LOGOUT();
  p_.cb.ACTION = 0;
  return Step::kLeave;
}

int FormRun::DefaultWrite() {
  FileEngine& e = p_.engine;
  DataFile& file = k_.file;
  switch (p_.cb.ACTION.Long()) {
    case 1: e.ADD(file); break;
    case 2: {
      // The record being changed is made current again (a lookup may have
      // read others), with the values edited.
      const std::vector<uint8_t> edited(file.record(), file.record() + file.record_length());
      // GET makes the record current for PUT but overwrites the buffer, so the edits are copied
      // aside first and put back after.
      e.GET(file, recno_);
      if (e.ERRORCODE() != 0) break;
      std::copy(edited.begin(), edited.end(), file.record());
      e.PUT(file);
      break;
    }
    case 3:
      e.GET(file, recno_);
      if (e.ERRORCODE() == 0) e.DELETE(file);
      break;
    default: break;
  }
  return e.ERRORCODE();
}

}  // namespace bramble
