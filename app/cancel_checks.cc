/*
 * Builds a one-message window and runs it on the shared procedure loop, its course fixed by ACTION
 * as read on entry. The start marker picks the path: 2 goes on to the confirming pause and then
 * the write marker, while another value jumps to a pause that refuses the keys it is handed.
 * CancelTransaction does the write, and ACTION turns 0 only when it returns true.
 */
#include "app/cancel_checks.h"

#include "app/procedure_loop.h"
#include "app/window_frame.h"
#include "data/string_functions.h"
#include "screen/rle.h"

namespace bramble {
namespace {

constexpr uint8_t kWindow = 0x1F;
constexpr int kHeight = 7, kWidth = 36;
// Fields: 1 a marker where the window starts (Esc backs out to it), 2 the
// pause field that cancels, 3 the marker after it (the write), 4 the pause
// field of the two windows that only tell something.
constexpr int kStartField = 1, kConfirmField = 2, kWriteField = 3, kTellField = 4;

const char* MessageFor(int32_t action) {
  switch (action) {
    case 1: return "No Transactions; Press ESC.";
    case 2: return "Enter to Cancel; ESC to Abort.";
    case 3: return "Cannot Delete; Press ESC.";
    default: return "";
  }
}

}  // namespace

// The read comes before the journal is opened, so an unreadable record returns false with no
// update begun. CANCEL is set after GET because GET refills the buffer.
bool CancelTransaction(Checkbook& cb, int32_t record) {
  FileEngine& e = cb.engine;
  DataFile& tran = cb.TRA_FILE;
  e.GET(tran, record);
  if (e.ERRORCODE() != 0) return false;
  cb.TRA.CANCEL = "Y";
  e.LOGOUT(cb.log_path);
  e.PUT(tran);
  if (const int code = e.ERRORCODE(); code != 0) e.Fatal(tran, code, "ERROR IN PUT");
  e.LOGOUT();
  return true;
}

void CANCEL_CKS(Program& p) {
  Checkbook& cb = p.cb;
  ScreenScope scope(p.screen);
  ScreenBuilder s(kHeight, kWidth, kWindow);
  s.RleText(1, 1, BoxImage(kHeight, kWidth, BoxStyle::kDouble));
  s.RleText(3, 1, FrameLine('\xCC', '\xCD', '\xB9', kWidth));
  s.Text(2, 10, "Cancel Transactions");
  const int message = s.String(5, 4, 30);
  s.Marker(5, 34);    // kStartField
  s.Pause(6, 35, " ");  // kConfirmField
  s.Marker(6, 36);    // kWriteField
  s.Pause(6, 36, "");   // kTellField
  const ScreenDef def = s.Build();

  const int32_t action = cb.ACTION.Long();
  // Noted before the loop runs, so that the write can reread this record by its number.
  const int32_t record = p.engine.POINTER(cb.TRA_FILE);
  p.screen.OPEN_SCREEN(def);
  p.screen.SETCURSOR();
  p.fields.DISPLAY();

  ProcedureLoop loop;
  loop.at_top = [&] {
    // 30 matches the width of the string entry; a text chosen in after_entry reaches the window
    // here, at the next loop top.
    cb.MESSAGE = CENTER(cb.MESSAGE.Text(), 30);
    ScreenVar(p.screen, def, message).Assign(cb.MESSAGE.Get());
    return Step::kGoOn;
  };
  loop.after_entry = [&](Keycode) {
    cb.MESSAGE = MessageFor(action);
    return Step::kGoOn;
  };
  auto refuse = [&](int field) {
    p.fields.BEEP();
    p.fields.SELECT(field);
    return Step::kRefuse;
  };
  loop.handle = [&](int field, Keycode key) {
    switch (field) {
      case kStartField:
        if (key == kEsc) return Step::kLeave;
        if (action != 2) p.fields.SELECT(kTellField);
        return Step::kGoOn;
      case kConfirmField:
        return key == kEnter || key == kCtrlEnter ? Step::kGoOn : refuse(kConfirmField);
      case kWriteField:
        // The action is tested again, so reaching this marker with 1 or 3 leaves without writing.
        if (action == 2 && CancelTransaction(cb, record)) cb.ACTION = 0;
        return Step::kLeave;
      default: return refuse(kTellField);
    }
  };
  RunProcedureLoop(p, loop);
}

}  // namespace bramble
