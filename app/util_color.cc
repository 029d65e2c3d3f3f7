#include "app/util_color.h"

#include "app/procedure_loop.h"
#include "platform/keycodes.h"
#include "screen/picture_compiler.h"
#include "screen/rle.h"

namespace bramble {
namespace {

constexpr Picture kOneLetter = Pic("@s1");

// Window 11 x 41 in 0x4F, a double frame with dividers under the title
// and above the prompt.
ScreenDef ColorScreen(Checkbook& cb) {
  ScreenBuilder s(11, 41, 0x4F);
  const std::string bar = RleRun('\xCD', 39);
  s.RleText(1, 1, BoxImage(11, 41, BoxStyle::kDouble));
  s.RleText(3, 1, "\xCC" + bar + "\xB9");
  s.RleText(8, 1, "\xCC" + bar + "\xB9");
  s.Text(2, 16, "Utility Menu");
  s.Text(6, 6, "<C>olor or <M>onochrome:");
  s.Marker(6, 30);                                   // field 1
  s.Menu(6, 32, cb.DEF.COLOR_MODE.ref(), kOneLetter);  // field 2
  s.Item(6, 35, "C");
  s.Item(6, 37, "M");
  s.Pause(10, 9, "Restart to change colors.");  // field 3
  s.Marker(10, 33);                              // field 4
  return s.Build();
}

}  // namespace

void UTIL_COLOR(Program& p) {
  FieldEntry& fields = p.fields;
  FileEngine& engine = p.engine;
  Checkbook& cb = p.cb;
  ScreenScope scope(p.screen);
  const ScreenDef def = ColorScreen(cb);
  p.screen.OPEN_SCREEN(def);
  p.screen.SETCURSOR();
  fields.DISPLAY();

  ProcedureLoop loop;
  loop.handle = [&](int field, Keycode key) {
    switch (field) {
      case 1:  // the settings record read, and whether it must be added
        if (key == kEsc) return Step::kLeave;
        engine.SET(cb.DEF_FILE);
        engine.GET(cb.DEF_FILE, 1);
        cb.ACTION = engine.ERRORCODE() != 0 ? 1 : 2;
        return Step::kGoOn;
      case 2:  // the choice
        if (cb.DEF.COLOR_MODE.Text() != " ") return Step::kGoOn;
        fields.BEEP();
        fields.SELECT(2);
        return Step::kRefuse;
      case 3:  // "Restart to change colors.": Enter confirms
        if (key == kEnter || key == kCtrlEnter) return Step::kGoOn;
        fields.BEEP();
        fields.SELECT(3);
        return Step::kRefuse;
      case 4:  // the write
        if (cb.ACTION.Long() == 1) engine.ADD(cb.DEF_FILE);
        else engine.PUT(cb.DEF_FILE);
        if (engine.ERRORCODE() != 0) p.errors.STOP(engine.ERROR());
        cb.ACTION = 0;
        return Step::kLeave;
      default:
        return Step::kGoOn;
    }
  };
  RunProcedureLoop(p, loop);
}

}  // namespace bramble
