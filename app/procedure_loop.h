#ifndef BRAMBLE_APP_PROCEDURE_LOOP_H_
#define BRAMBLE_APP_PROCEDURE_LOOP_H_

// The loop that every procedure of the checkbook runs around ACCEPT once
// its screen is open. One pass:
//
//   1. the procedure's loop-top duty (MAIN's title and date, a form's
//      message line, a list's page count); it may leave the procedure;
//   2. the alert table is emptied and Ctrl+Esc, Ctrl+Enter and the
//      procedure's own keys are alerted;
//   3. ACCEPT. KEYCODE is 0 when the entry starts, so an entry that passes
//      position markers without reading a key ends with KEYCODE 0: the key
//      that left a procedure called in the last pass (an Esc out of a
//      sub-menu or a form) is never read again by this procedure's fields;
//   4. Ctrl+Esc leaves the procedure at once (unless the procedure cannot
//      be left: Ctrl+Esc is then not alerted);
//   5. the procedure's after-entry duty;
//   6. Ctrl+Enter completes the screen: UPDATE, the fields are handled up
//      to the procedure's Ctrl+Enter limit and its Ctrl+Enter field is
//      selected. A Ctrl+Enter that ends the entry on the procedure's own
//      Ctrl+Enter field is that field's key instead (a list's bar);
//   7. the fields from the one that ended the entry up to the limit are
//      handled in order. A handler goes on, refuses (it has sounded BEEP
//      and selected a field; the pass ends and the fields after it are not
//      handled) or leaves the procedure.
//
// Handlers and duties get the key that ended this entry, taken right
// after ACCEPT: a procedure a handler calls cannot change it for the
// handlers after it. The loop also ends when the keyboard has ended.

#include <functional>
#include <vector>

#include "app/program.h"
#include "platform/keycodes.h"

namespace bramble {

enum class Step : uint8_t {
  kGoOn,    // go on with the next field (or the next pass)
  kRefuse,  // end this pass; the next one starts at the loop top
  kLeave,   // the procedure returns
};

struct ProcedureLoop {
  std::vector<Keycode> keys;  // alerted besides Ctrl+Esc and Ctrl+Enter
  int ctrl_enter_last = 0;    // the last field handled after Ctrl+Enter; 0: the screen's last
  int ctrl_enter_select = 0;  // selected after Ctrl+Enter; 0: none
  int ctrl_enter_own = 0;     // a field that takes Ctrl+Enter as its own key; 0: none
  bool ctrl_esc_leaves = true;  // false: Ctrl+Esc is not alerted and leaves nothing
  std::function<Step()> at_top;                          // may be empty
  std::function<Step(Keycode key)> after_entry;          // may be empty
  std::function<Step(int field, Keycode key)> handle;    // the field handlers
};

void RunProcedureLoop(Program& p, const ProcedureLoop& loop);

}  // namespace bramble

#endif  // BRAMBLE_APP_PROCEDURE_LOOP_H_
