/*
 * Runs a procedure's screen in passes, each setting the alerts, waiting in ACCEPT and giving the
 * fields to the handlers, until a callback returns kLeave, Ctrl+Esc leaves or ACCEPT returns 0.
 */
#include "app/procedure_loop.h"

namespace bramble {

void RunProcedureLoop(Program& p, const ProcedureLoop& loop) {
  FieldEntry& fields = p.fields;
  for (;;) {
    if (loop.at_top && loop.at_top() == Step::kLeave) return;
    fields.ALERT();
    if (loop.ctrl_esc_leaves) fields.ALERT(kCtrlEsc);
    fields.ALERT(kCtrlEnter);
    for (Keycode k : loop.keys) fields.ALERT(k);
    fields.keys().set_last_keycode(0);
    if (fields.ACCEPT() == 0) return;  // no screen, or no key will ever come again
    const Keycode key = static_cast<Keycode>(fields.KEYCODE());
    if (key == kCtrlEsc && loop.ctrl_esc_leaves) return;
    if (loop.after_entry) {
      const Step s = loop.after_entry(key);
      if (s == Step::kLeave) return;
      if (s == Step::kRefuse) continue;
    }
    const int first = fields.FIELD();
    int last = first;
    if (key == kCtrlEnter && !(loop.ctrl_enter_own != 0 && first == loop.ctrl_enter_own)) {
      fields.UPDATE();
      last = loop.ctrl_enter_last != 0 ? loop.ctrl_enter_last : fields.LASTFIELD();
      // Selected before the handlers run, so a refusing handler's own SELECT comes later. If the
      // entry ended on a field beyond the limit, say field 5 with limit 3, no handler runs in this
      // pass.
      if (loop.ctrl_enter_select != 0) fields.SELECT(loop.ctrl_enter_select);
    }
    for (int field = first; field <= last; ++field) {
      const Step s = loop.handle(field, key);
      if (s == Step::kLeave) return;
      if (s == Step::kRefuse) break;
    }
  }
}

}  // namespace bramble
