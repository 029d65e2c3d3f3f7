#include "app/menus.h"

#include "app/list_tra_can.h"
#include "app/list_tra_pay.h"
#include "app/list_trans.h"
#include "app/lookup_lists.h"
#include "app/menu_screens.h"
#include "app/reports.h"
#include "app/procedure_loop.h"
#include "app/util_color.h"
#include "app/util_delete.h"
#include "data/date_time.h"
#include "data/string_functions.h"
#include "platform/keycodes.h"
#include "screen/picture_compiler.h"

namespace bramble {
namespace {

using ItemProcedure = void (*)(Program&);

// What a menu does: its screen, the procedures behind its items (nullptr:
// not there yet, the item does nothing), and its own duties.
struct MenuKind {
  const MenuLayout& (*layout)();
  std::vector<ItemProcedure> items;
  bool is_main;      // title, date and WORK_DATE at each loop top; the last item is Quit
  bool clears_four;  // the report menu clears the record buffers after each entry
};

// The monochrome colour map: dark colours black, the others light grey.
std::string MonochromeMap() {
  std::string map(32, '\x07');
  for (int i = 0; i <= 6; ++i) map[static_cast<size_t>(i)] = '\0';
  return map;
}

// MAIN's preparation, once, before its menu shows.
void PrepareMain(Program& p) {
  FileEngine& engine = p.engine;
  Checkbook& cb = p.cb;
  engine.CACHE(cb.TRA_DATE_KEY, 1);
  engine.CACHE(cb.TRA_FILE);
  engine.CACHE(cb.TRA_CHECK_NO_KEY, 1);
  engine.ROLLBACK("ZEPHTEMP");
  engine.GET(cb.DEF_FILE, 1);
  if (cb.DEF.COLOR_MODE.Text() == "M") p.screen.SETCOLORMAP(MonochromeMap());
}

void RunMenu(Program& p, const MenuKind& kind) {
  ScreenEngine& screen = p.screen;
  Checkbook& cb = p.cb;
  ScreenScope scope(screen);
  MenuVars vars;
  const ScreenDef def = BuildMenuScreen(kind.layout(), vars);
  screen.OPEN_SCREEN(def);
  screen.SETCURSOR();
  const int title = MainTitleEntry(def), date = MainDateEntry(def);
  const int items = static_cast<int>(kind.items.size());

  ProcedureLoop loop;
  loop.ctrl_enter_last = 1;  // Ctrl+Enter runs nothing and stays on the menu
  loop.ctrl_enter_select = 2;
  if (kind.is_main) {
    loop.at_top = [&] {
      ScreenVar(screen, def, title).Assign(Value::Text(CENTER(cb.DEF.TITLE.Text(), 45)));
      const int32_t today = Today(p.clock);
      ScreenVar(screen, def, date).Assign(Value::Long(today));
      cb.WORK_DATE = today;
      return Step::kGoOn;
    };
  }
  if (kind.clears_four) {
    loop.after_entry = [&](Keycode) {
      for (DataFile* f : {&cb.SYS_FILE, &cb.TRA_FILE, &cb.PAY_FILE, &cb.ACN_FILE}) p.engine.CLEAR(*f);
      return Step::kGoOn;
    };
  }
  loop.handle = [&](int field, Keycode key) {
    if (field == 1) return key == kEsc ? Step::kLeave : Step::kGoOn;
    const int choice = p.fields.CHOICE();
    if (choice < 1 || choice > items) return Step::kGoOn;
    if (kind.is_main && choice == items) return Step::kLeave;  // Quit
    if (ItemProcedure item = kind.items[static_cast<size_t>(choice - 1)]) item(p);
    return Step::kGoOn;
  };
  RunProcedureLoop(p, loop);
}

}  // namespace

void LOOKUP_MENU(Program& p) {
  // The lists of bank accounts, payees and spending accounts.
  static const MenuKind kind{LookupMenuLayout, {LIST_BACCNTS, LIST_PAYEES, LIST_ACCNTS}, false, false};
  RunMenu(p, kind);
}

void RPT_MENU(Program& p) {
  // The four transaction reports.
  static const MenuKind kind{ReportMenuLayout, {RPT_TRANS, RPT_TRA_PAY, RPT_TRA_ACN, RPT_TRA_DATE}, false, true};
  RunMenu(p, kind);
}

void UTIL_MENU(Program& p) {
  // The colour choice; the deletion of old transactions.
  static const MenuKind kind{UtilityMenuLayout, {UTIL_COLOR, UTIL_DELETE}, false, false};
  RunMenu(p, kind);
}

void MAIN(Program& p) {
  static const MenuKind kind{MainMenuLayout, {LIST_TRANS, LIST_TRA_PAY, LIST_TRA_CAN, RPT_MENU, LOOKUP_MENU, UTIL_MENU, nullptr},
                             true, false};
  PrepareMain(p);
  RunMenu(p, kind);
}

}  // namespace bramble
