// The list engine: entry (select mode or not), the loop over the bar,
// the key actions, the locator and the numbering of added records. The
// page moves are in list_page.cc.

#include "app/list_engine.h"

#include <algorithm>

#include "app/list_run.h"
#include "app/procedure_loop.h"
#include "data/string_functions.h"

namespace bramble {

ListRun::ListRun(Program& p, const ListKind& kind)
    : p_(p), e_(p.engine), fields_(p.fields), k_(kind), file_(kind.file), key_(kind.key) {}

void ListRun::Run() {
  ScreenScope scope(p_.screen);
  screen_ = BuildListScreen(k_, &bar_);
  saved_action_ = p_.cb.ACTION.Long();
  p_.screen.OPEN_SCREEN(screen_.def);
  p_.screen.SETCURSOR();
  bar_ = 1;
  top_row_ = p_.screen.ROW(screen_.point_field);
  left_col_ = p_.screen.COL(screen_.point_field);
  if (saved_action_ == 4) {
    // The bar on the record the buffer names, and that record in the buffer.
    PageAtKeyValue();
    if (mark_ != 0) e_.GET(file_, mark_);
  } else {
    e_.SET(key_);
    Fill();
  }

  ProcedureLoop loop;
  loop.ctrl_enter_last = screen_.point_field - 1;
  loop.ctrl_enter_select = screen_.point_field;
  loop.ctrl_enter_own = screen_.point_field;
  loop.at_top = [this] { return AtTop(); };
  loop.handle = [this](int field, Keycode key) { return Handle(field, key); };
  RunProcedureLoop(p_, loop);
}

Step ListRun::AtTop() {
  const int32_t entries = e_.RECORDS(key_);
  shown_ = std::min<int32_t>(entries, k_.page);
  p_.cb.ACTION = saved_action_;
  mark_ = 0;
  if (entries != 0) return Step::kGoOn;
  // Nothing to list: the form adds the first record, or the list ends.
  e_.CLEAR(file_);
  p_.cb.ACTION = 1;
  if (k_.number_key != nullptr) PrepareNumber();
  k_.form(p_);
  if (e_.RECORDS(key_) == 0) return Step::kLeave;
  ShowRow(bar_);
  e_.SET(key_);
  Fill();
  bar_ = 1;
  shown_ = 1;
  return Step::kGoOn;
}

Step ListRun::Handle(int field, Keycode key) {
  if (field == 1) return key == kEsc ? Step::kLeave : Step::kGoOn;
  if (field == screen_.locator_field) {
    if (key == kEsc || key == kUp) {
      LocatorText(std::string());
      fields_.SELECT(1);
      p_.screen.SETCURSOR();
    } else {
      find_len_ = 0;
      p_.screen.SETCURSOR(top_locator_row(), left_locator_col());
    }
    return Step::kGoOn;
  }
  if (field != screen_.point_field) return Step::kGoOn;
  // After every action the next entry starts on the bar again, so that
  // the markers before it are passed only when the list opens.
  fields_.SELECT(screen_.point_field);
  if (k_.locator_width > 0 && !Locate(key)) return Step::kGoOn;
  return Act(key);
}

Step ListRun::Act(Keycode key) {
  Checkbook& cb = p_.cb;
  switch (key) {
    case kIns: {
      e_.CLEAR(file_);
      cb.ACTION = 1;
      if (k_.number_key != nullptr) PrepareNumber();
      k_.form(p_);
      if (cb.ACTION.Long() == 0) {
        mark_ = e_.POINTER(file_);
        FillFrom(mark_);
      } else if (k_.number_key != nullptr && under_bar_ != 0) {
        // The numbering moved the sequence to the number key: back to the
        // record that was under the bar.
        mark_ = under_bar_;
        e_.GET(file_, mark_);
        FillFrom(mark_);
      }
      return Step::kGoOn;
    }
    case kEnter:
    case kCtrlEnter: {
      ReadBar();
      if (cb.ACTION.Long() == 4 && key == kEnter) {
        cb.ACTION = 0;
        return Step::kLeave;
      }
      cb.ACTION = 2;
      k_.form(p_);
      if (cb.ACTION.Long() == 0) {
        mark_ = e_.POINTER(file_);
        FillFrom(mark_);
      } else {
        Forward(shown_ - bar_);
      }
      return Step::kGoOn;
    }
    case kDel:
      ReadBar();
      cb.ACTION = 3;
      k_.form(p_);
      if (cb.ACTION.Long() == 0) {
        Back(bar_);  // the same first row as before
        Fill();
      } else {
        Forward(shown_ - bar_);
      }
      return Step::kGoOn;
    case kDown: ScrollDown(); return Step::kGoOn;
    case kUp: ScrollUp(); return Step::kGoOn;
    case kPgDn:
      if (e_.Eof(file_)) bar_ = static_cast<uint8_t>(shown_);
      else Fill();
      return Step::kGoOn;
    case kCtrlPgDn:
      bar_ = static_cast<uint8_t>(shown_);
      if (!e_.Eof(file_)) {
        ToLastPage();
        Fill();
      }
      return Step::kGoOn;
    case kPgUp: PageUp(); return Step::kGoOn;
    case kCtrlPgUp:
      e_.SET(key_);
      bar_ = 1;
      Fill();
      return Step::kGoOn;
    default: return Step::kGoOn;
  }
}

bool ListRun::Locate(Keycode key) {
  const int width = k_.locator_width;
  std::string text = LocatorText();
  if (key >= 32 && key <= 254) {
    if (find_len_ < width) {
      text = text.substr(0, static_cast<size_t>(find_len_)) + static_cast<char>(key);
      ++find_len_;
    }
  } else if (key == kBackspace) {
    if (find_len_ > 0) --find_len_;
    text = text.substr(0, static_cast<size_t>(find_len_));
  } else {
    find_len_ = 0;
    text.clear();
  }
  LocatorText(text);
  p_.screen.SETCURSOR(top_locator_row(), left_locator_col() + find_len_);
  k_.locator_field = Value::Text(CLIP(text.substr(0, static_cast<size_t>(find_len_))));
  // Typing ahead is not slowed by searching: the next key does it.
  const int32_t waiting = fields_.KEYBOARD();
  if ((waiting >= 32 && waiting <= 254) || waiting == kBackspace) return false;
  if (find_len_ > 0) PageAtKeyValue();
  return true;
}

void ListRun::PageAtKeyValue() {
  e_.SET(key_, key_);
  if (e_.Eof(file_)) e_.PREVIOUS(file_);
  else e_.NEXT(file_);
  mark_ = e_.ERRORCODE() == 0 ? e_.POINTER(file_) : 0;
  Back(1);
  Fill();
}

void ListRun::PrepareNumber() {
  ReadBar();
  under_bar_ = e_.ERRORCODE() == 0 && shown_ > 0 ? e_.POINTER(file_) : 0;
  e_.SET(*k_.number_key);
  e_.PREVIOUS(file_);
  int32_t highest = e_.ERRORCODE() == 0 ? k_.number_field.Long() : 0;
  for (const NumberReference& r : k_.number_references) highest = std::max(highest, HighestReference(r));
  e_.CLEAR(file_);
  k_.number_field = highest + 1;
}

// The highest number a field of another file holds, read in record order
// (which leaves the file's sequence where its own list may have left it);
// its buffer is given back.
int32_t ListRun::HighestReference(const NumberReference& r) {
  DataFile& f = *r.file;
  const std::vector<uint8_t> buffer(f.record(), f.record() + f.record_length());
  int32_t highest = 0;
  e_.FindRecord(f, [&] {
    highest = std::max(highest, r.field.Long());
    return false;
  });
  std::copy(buffer.begin(), buffer.end(), f.record());
  return highest;
}

std::string ListRun::LocatorText() const { return ScreenVar(p_.screen, screen_.def, screen_.locator).Read().text(); }

void ListRun::LocatorText(const std::string& text) {
  ScreenVar(p_.screen, screen_.def, screen_.locator).Assign(Value::Text(text));
}

int ListRun::top_locator_row() const { return p_.screen.ROW(screen_.def) + 3; }
int ListRun::left_locator_col() const { return p_.screen.COL(screen_.def) + 10; }

void RunList(Program& p, const ListKind& kind) { ListRun(p, kind).Run(); }

}  // namespace bramble
