#include "app/seldev.h"

#include "app/notice_window.h"
#include "app/procedure_loop.h"
#include "data/string_functions.h"
#include "runtime/report_file_check.h"
#include "screen/picture_compiler.h"
#include "screen/rle.h"

namespace bramble {
namespace {

constexpr Picture kDescription = Pic("@s29");
constexpr Picture kName = Pic("@s30");
constexpr Picture kAnswer = Pic("@s1");
constexpr size_t kWorkName = 30;  // the part of REPORT_DEVICE a file name may use

constexpr char kPrinter[] = " Printer ";
constexpr char kScreen[] = " Screen ";
constexpr char kFile[] = " File ";

// The main window; choice is the menu's variable (9 characters).
ScreenDef DeviceScreen(Checkbook& cb, const VarRef& choice, int* prompt) {
  constexpr uint8_t kHighlight = 0x70;
  ScreenBuilder s(7, 56, 0x47);
  s.At(9, 13);
  s.RleText(1, 1, BoxImage(7, 56, BoxStyle::kDouble));
  s.Text(4, 7, "Output Report to:");
  *prompt = s.String(6, 5, 16);
  s.Marker(4, 25);                       // field 1
  s.Menu(2, 15, choice, kDescription);   // field 2
  s.Item(4, 26, kPrinter).Highlight(kHighlight).ShowValue(" Send Report to the Printer.");
  s.Item(4, 36, kScreen).Highlight(kHighlight).ShowValue("Display Report to the Screen.");
  s.Item(4, 45, kFile).Highlight(kHighlight).ShowValue("   Save Report to a File.");
  s.Entry(6, 23, kName, cb.REPORT_DEVICE.ref())  // field 3
      .AddFlags(entry_flag::kUpper | entry_flag::kLeftJustify | entry_flag::kOverwrite);
  s.Marker(6, 51);  // field 4
  return s.Build();
}

// "Replace File? (Y/N):" with the answer preset to N; true for Y.
bool ReplaceConfirmed(Program& p) {
  uint8_t answer[1] = {'N'};
  ScreenBuilder s(5, 40, 0x4F);
  s.At(15, 21);
  s.RleText(1, 1, BoxImage(5, 40, BoxStyle::kDouble));
  s.Text(2, 5, "WARNING ! ").Color(0xCF);
  s.Text(2, 15, "File already exists...");
  s.Text(4, 9, "Replace File? (Y/N):");
  s.Entry(4, 31, kAnswer, VarRef::String(answer, 1))
      .AddFlags(entry_flag::kRequired | entry_flag::kUpper | entry_flag::kLeftJustify | entry_flag::kOverwrite);
  const ScreenDef def = s.Build();
  ScreenScope scope(p.screen);
  p.screen.OPEN_SCREEN(def);
  p.fields.DISPLAY();
  p.fields.ALERT();
  p.fields.ACCEPT();
  p.screen.CLOSE_SCREEN(def);
  return answer[0] == 'Y';
}

// Why a name may not be written, in a window like the one for '.DAT'.
void Refuse(Program& p, const std::string& first, const std::string& second) {
  p.fields.BEEP();
  ShowNotice(p, {15, 16, 6, 50, {{2, "ERROR!"}, {3, first}, {4, second}, {5, "Press any key."}}});
}

// The checks of a typed name; kGoOn when the report may be written there.
Step CheckName(Program& p) {
  FieldEntry& f = p.fields;
  const std::string name = CLIP(p.cb.REPORT_DEVICE.Text());
  if (name.empty()) {
    f.SELECT(3);
    return Step::kRefuse;
  }
  const std::string work = name.substr(0, kWorkName);
  if (const size_t dot = work.find('.'); dot != std::string::npos && UPPER(work.substr(dot + 1, 3)) == "DAT") {
    f.BEEP();
    ShowNotice(p, {15, 27, 6, 28,
                   {{2, "ERROR!"}, {3, "File extenstion '.DAT'"}, {4, "is NOT allowed."}, {5, "Press any key."}}});
    f.SELECT(3);
    return Step::kRefuse;
  }
  const ReportFileStatus st = CheckReportFile(p.fs, p.open_files, work, "");
  using Kind = ReportFileStatus::Kind;
  switch (st.kind) {
    case Kind::kNew:
      return Step::kGoOn;
    case Kind::kProgramFile:
    case Kind::kOpenFile:
      Refuse(p, st.reason, "and may not be written.");
      f.SELECT(3);
      return Step::kRefuse;
    case Kind::kCannotCreate:
      Refuse(p, "Cannot write " + work + ":", st.reason);
      f.SELECT(3);
      return Step::kRefuse;
    case Kind::kExists:
      if (ParseOutputName(work).append) return Step::kGoOn;  // added to, not replaced
      break;
    case Kind::kDevice:
      break;  // a device is there, as an existing file is
  }
  f.BEEP();
  if (ReplaceConfirmed(p)) return Step::kGoOn;
  f.SELECT(3);
  return Step::kRefuse;
}

}  // namespace

void SELDEV(Program& p) {
  Checkbook& cb = p.cb;
  FieldEntry& f = p.fields;
  ScreenScope scope(p.screen);
  uint8_t choice_storage[9];
  const VarRef choice = VarRef::String(choice_storage, sizeof choice_storage);
  Assign(choice, Value::Text(""));
  int prompt = 0;
  const ScreenDef def = DeviceScreen(cb, choice, &prompt);
  p.screen.OPEN_SCREEN(def);

  ProcedureLoop loop;
  loop.ctrl_esc_leaves = false;  // only a choice leaves
  loop.handle = [&](int field, Keycode) {
    switch (field) {
      case 1:  // the window opened, or Esc (Up) backed out of the choices
        cb.REPORT_DEVICE = "";
        f.DISPLAY(3);
        ScreenVar(p.screen, def, prompt).Assign(Value::Text(""));
        return Step::kGoOn;
      case 2: {
        // The variable holds the item's text, blank padded to 9.
        const std::string chosen = CLIP(ToText(Load(choice)));
        if (chosen == CLIP(kPrinter) || chosen == CLIP(kScreen)) {
          cb.REPORT_DEVICE = chosen == CLIP(kPrinter) ? "LPT1" : "CON";
          f.SELECT(4);
        } else if (chosen == CLIP(kFile)) {
          ScreenVar(p.screen, def, prompt).Assign(Value::Text("Enter file name:"));
        }
        return Step::kGoOn;
      }
      case 3:
        return CheckName(p);
      default:
        return Step::kLeave;
    }
  };
  RunProcedureLoop(p, loop);
}

}  // namespace bramble
