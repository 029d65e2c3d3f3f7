#ifndef BRAMBLE_APP_LIST_RUN_H_
#define BRAMBLE_APP_LIST_RUN_H_

// One run of a list (list_engine.cc, list_page.cc): its screen, the bar
// and the state kept between the passes of its loop.

#include <string>

#include "app/list_engine.h"
#include "app/list_screen.h"
#include "app/procedure_loop.h"

namespace bramble {

class ListRun {
 public:
  ListRun(Program& p, const ListKind& kind);
  void Run();

 private:
  // The loop (list_engine.cc).
  Step AtTop();
  Step Handle(int field, Keycode key);
  Step Act(Keycode key);
  // The locator: false when the search is left to the key waiting.
  bool Locate(Keycode key);
  void PrepareNumber();
  int32_t HighestReference(const NumberReference& r);
  std::string LocatorText() const;
  void LocatorText(const std::string& text);
  int top_locator_row() const;
  int left_locator_col() const;

  // Moves in the key sequence and the page (list_page.cc).
  // n entries back (n >= 1), read by PREVIOUS; a move past the first
  // entry leaves the sequence before it (at its start), so that the next
  // NEXT reads the first entry. True when the move reached the first
  // entry or went past it. From the start of the key the first entry read
  // is the last one.
  bool Back(int n);
  void Forward(int n);  // n entries forward (nothing for n <= 0)
  // Before the last PAGE entries (before the first when there are fewer).
  void ToLastPage();
  // Fills the page from the sequence position: the next PAGE entries, or
  // the last page when fewer follow; the bar on the record `mark_` when it
  // is shown; the rows below the last entry blanked; the buffer blank.
  void Fill();
  // The page around the record the buffer's key value names, or the first
  // after it, or the last one, with the bar on it (`mark_`).
  void PageAtKeyValue();
  // Fills the page starting with the record `record` (the buffer holds
  // its key value), or the last page.
  void FillFrom(int32_t record);
  // The record of the bar into the buffer; the sequence stands on it.
  void ReadBar();
  void ShowRow(int row);
  void ScrollDown();  // Down on the last row
  void ScrollUp();    // Up on the first row
  void PageUp();

  Program& p_;
  FileEngine& e_;
  FieldEntry& fields_;
  const ListKind& k_;
  DataFile& file_;
  Key& key_;
  ListScreen screen_;
  uint8_t bar_ = 1;         // the bar row (the point field's index), 1..PAGE
  int top_row_ = 1;         // absolute place of the first row's bar
  int left_col_ = 1;
  int32_t shown_ = 0;       // rows in use
  int32_t mark_ = 0;        // the record the bar lands on at the next fill, 0 none
  int32_t saved_action_ = 0;
  int find_len_ = 0;        // letters typed into the locator
  int32_t under_bar_ = 0;   // the record under the bar when a number was prepared
};

}  // namespace bramble

#endif  // BRAMBLE_APP_LIST_RUN_H_
