#ifndef BRAMBLE_APP_LIST_ENGINE_H_
#define BRAMBLE_APP_LIST_ENGINE_H_

// The lookup lists: a file shown as a scrolling list, one record a row in
// the order of one key, in a framed window over its caller. Ins adds,
// Enter changes, Del deletes through the file's form; Up and Down scroll
// at the ends of the page, PgUp/PgDn page, Ctrl+PgUp/Ctrl+PgDn go to the
// first and last page; Esc leaves. A list called with ACTION 4 is a
// lookup (select mode): it opens at the record that the key value in the
// file's buffer names (or the first after it, or the last page), and
// Enter returns the record under the bar in the buffer with ACTION 0.
// An empty file forces an add at once; a cancelled add leaves the list.
// Lists with a locator find the first name that begins with the letters
// typed (Backspace takes one back, any other key clears them); lists
// with numbered records give an added record the next free number.
//
// Each list is a ListKind: a declaration of what makes it differ from the
// others (file, key, form, window, title, columns, locator, numbering),
// run by RunList.
//
// The window: a double frame with the title on row 2 and a separator on
// row 3, optional headings on row 4 and underlines on row 5 (or the
// locator: "Find:" at column 4 and the typed text at column 11 of row 4),
// PAGE rows from the first list row, "[ F1 - Help ]" in the bottom line,
// help topic HLP_LIS2. Fields: 1 a position marker (Esc there leaves),
// 2 in the locator lists a second marker (the locator's entry point),
// last the bar over the rows (a point field whose index is the bar row).
// The area that scrolls and is blanked below the last row is PAGE rows
// by the bar's width.
//
// Between two keys the key sequence stands on the record of the last row
// shown, and the record buffer is blank.

#include <string_view>
#include <vector>

#include "app/program.h"
#include "data/field.h"
#include "screen/picture.h"

namespace bramble {

using Procedure = void (*)(Program&);

struct ListColumn {
  int col;                           // window column of the text in the row
  Field field;                       // what the column shows
  int width = 0;                     // text columns: characters
  const Picture* picture = nullptr;  // numbers: shown through this picture
};

struct ListHeading {
  std::string_view text;
  int col;  // on row 4
};

struct ListUnderline {
  int col, width;  // a single line on row 5
};

// A field whose numbers another file's records refer to: the next number
// a list gives stays above every one of them.
struct NumberReference {
  DataFile* file;
  Field field;
};

struct ListKind {
  DataFile& file;
  Key& key;             // the order of the rows
  Procedure form;       // adds, changes and deletes a record (ACTION 1, 2, 3)
  int height, width;    // window
  uint8_t color;
  std::string_view title;
  int title_col;        // on row 2
  int help_col;         // "[ F1 - Help ]" on the bottom line
  int page;             // rows
  int first_row;        // window row of the first row
  int bar_col, bar_width;
  std::vector<ListColumn> columns;
  std::vector<ListHeading> headings = {};
  std::vector<ListUnderline> underlines = {};
  // Locator: the name field the typed letters are found in, and how many
  // letters it takes (0: no locator).
  int locator_width = 0;
  Field locator_field = {};
  // Numbered adds: the key and field of the record number (nullptr: the
  // list gives no numbers), and the fields of other files whose numbers
  // must not be given again.
  Key* number_key = nullptr;
  Field number_field = {};
  std::vector<NumberReference> number_references = {};
  // Run before a row is shown (the standard transactions' name lookups).
  void (*before_row)(Program&) = nullptr;
};

// Runs the list. ACTION in: 4 select mode, anything else maintenance; out:
// 0 when a record was chosen in select mode, otherwise as it came in.
void RunList(Program& p, const ListKind& kind);

}  // namespace bramble

#endif  // BRAMBLE_APP_LIST_ENGINE_H_
