// The page of a list: moves in the key sequence, filling the page,
// scrolling by a row, reading the record under the bar.
//
// Backward moves read with PREVIOUS rather than SKIP: a PREVIOUS that
// finds no entry before the position says so (RECORD NOT AVAILABLE),
// where a SKIP stops on the first entry whether it ran past it or not.
// The list needs the difference: after a move that runs past the first
// entry the next NEXT must read the first entry itself, or the first page
// would lack its first record and the bar's record would be the wrong one.

#include "app/list_run.h"

namespace bramble {

bool ListRun::Back(int n) {
  for (int i = 0; i < n; ++i) {
    e_.PREVIOUS(file_);
    if (e_.ERRORCODE() != 0) {
      e_.SET(key_);
      return true;
    }
  }
  return e_.Bof(file_) == 1;
}

void ListRun::Forward(int n) {
  if (n > 0) e_.SKIP(file_, n);
}

void ListRun::ToLastPage() {
  e_.SET(key_);
  Back(k_.page + 1);
}

void ListRun::Fill() {
  const int page = k_.page;
  e_.SKIP(file_, page - 1);
  if (e_.Eof(file_)) ToLastPage();
  else Back(page - 1);
  int row = 0, bar = bar_;
  while (row < page && !e_.Eof(file_)) {
    e_.NEXT(file_);
    if (e_.ERRORCODE() != 0) break;
    ShowRow(++row);
    if (e_.POINTER(file_) == mark_) bar = row;
  }
  // The bar stays on a row that shows a record.
  bar_ = static_cast<uint8_t>(row > 0 ? std::min(bar, row) : 1);
  e_.CLEAR(file_);
  const int32_t entries = e_.RECORDS(key_);
  if (entries < page) {
    p_.screen.BLANK(top_row_ + entries, left_col_, page - entries, k_.bar_width);
  }
}

void ListRun::FillFrom(int32_t record) {
  // The first entry of the buffer's key value, then on to the record
  // itself (entries of one value stand in the order they were added).
  e_.SET(key_, key_);
  for (;;) {
    e_.NEXT(file_);
    if (e_.ERRORCODE() != 0 || e_.POINTER(file_) == record) break;
  }
  Back(1);
  Fill();
}

void ListRun::ReadBar() {
  Back(shown_ - bar_ + 1);
  e_.NEXT(file_);
}

void ListRun::ShowRow(int row) {
  if (k_.before_row != nullptr) k_.before_row(p_);
  for (size_t i = 0; i < k_.columns.size(); ++i) {
    ScreenVar(p_.screen, screen_.def, screen_.columns[i]).Assign(k_.columns[i].field.Get(), row);
  }
}

void ListRun::ScrollDown() {
  if (e_.Eof(file_)) return;
  p_.screen.SCROLL(top_row_, left_col_, k_.page, k_.bar_width, 1);
  e_.NEXT(file_);
  if (e_.ERRORCODE() == 0) ShowRow(bar_);
}

void ListRun::ScrollUp() {
  const int page = k_.page;
  if (shown_ < page) return;  // every entry is on the page
  if (!Back(page - 1)) {
    e_.PREVIOUS(file_);
    if (e_.ERRORCODE() == 0) {
      p_.screen.SCROLL(top_row_, left_col_, page, k_.bar_width, -1);
      ShowRow(1);
    } else {
      e_.NEXT(file_);
    }
  }
  Forward(page - 1);
}

void ListRun::PageUp() {
  const int page = k_.page;
  if (Back(page - 1)) {
    bar_ = 1;
    Forward(page - 1);
  } else {
    Back(page + 1);
    Fill();
  }
}

}  // namespace bramble
