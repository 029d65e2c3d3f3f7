// The device choice on the headless screen with scripted keys: the
// window, the three choices, the rules of a file name and the refusals.

#include "app/seldev.h"

#include "app/tests/report_fixture.h"
#include "platform/keycodes.h"

namespace bramble {
namespace {

using testing_support::ColoursShow;
using testing_support::ScreenShows;

// Each test hands SELDEV a script of keys, with checks between them that run while the window is
// open. Ctrl+Esc does not leave this window, so a script must go on until a choice is taken.
class SeldevTest : public ReportTest {
 protected:
  SeldevTest() { FreshScreen(); }
  // The device is preset to a value no test expects, so a Device() read afterwards shows what this
  // run of SELDEV set and not what an earlier run in the same loop left behind.
  void Choose(std::vector<Stroke> script) {
    cb().REPORT_DEVICE = "LEFT OVER";
    Run(SELDEV, std::move(script));
  }
  // What the name field shows (window row 6, column 23).
  std::string NameShown() { return CLIP(display.Text(14, 35, 30)); }
};

TEST_F(SeldevTest, TheWindowOffersThePrinterFirst) {
  Choose({[&] {
            EXPECT_TRUE(ScreenShows(display, {
                "", "", "", "", "", "", "", "",
                "            ╔══════════════════════════════════════════════════════╗",
                "            ║              Send Report to the Printer.             ║",
                "            ║                                                      ║",
                "            ║     Output Report to:   Printer   Screen   File      ║",
                "            ║                                                      ║",
                "            ║                                                      ║",
                "            ╚══════════════════════════════════════════════════════╝",
                "", "", "", "", "", "", "", "", "", ""}));
            std::vector<std::string> colours(25);
            // Index 11 is screen row 12, as rows are counted from 1 elsewhere. The bar is nine
            // cells wide: the word Printer and one blank on either side.
            colours[11] = "            rrrrrrrrrrrrrrrrrrrrrrrrrwwwwwwwwwrrrrrrrrrrrrrrrrrrrrrr";
            EXPECT_TRUE(ColoursShow(display, colours, {{'r', 0x47}, {'w', 0x70}}));
          },
          kRight, [&] { EXPECT_TRUE(Shows("Display Report to the Screen.")); },
          kRight, [&] { EXPECT_TRUE(Shows("   Save Report to a File.    ")); },
          kHome, kEnter});
  // Right twice had moved the bar to File, so LPT1 also shows that Home goes back to the first
  // choice.
  EXPECT_EQ(Device(), "LPT1");
}

TEST_F(SeldevTest, ChoicesAndNamesThatAreTaken) {
  struct Case {
    const char* what;
    std::vector<Stroke> keys;
    const char* device;
  };
  // The extension is what follows the first dot, three characters at most. REPORT.DA gives DA,
  // A.B.DAT gives B.D, and DATES has no dot at all, so none of them meets the rule against DAT.
  const std::vector<Case> cases = {
      {"the printer", {kEnter}, "LPT1"},
      {"the screen by its letter", {'s', kEnter}, "CON"},
      {"the screen by Right", {kRight, kEnter}, "CON"},
      {"a file, upper-cased", {'F', kEnter, "report.txt", kEnter}, "REPORT.TXT"},
      {"a file by Ctrl+Enter", {'F', kEnter, "report.txt", kCtrlEnter}, "REPORT.TXT"},
      {"an extension of two letters", {'F', kEnter, "REPORT.DA", kEnter}, "REPORT.DA"},
      {"no dot", {'F', kEnter, "DATES", kEnter}, "DATES"},
      {"two dots: B.D after the first", {'F', kEnter, "A.B.DAT", kEnter}, "A.B.DAT"},
      {"a blank name keeps the cursor there",
       {'F', kEnter, kEnter, [&] { EXPECT_EQ(CurrentField(), 3); }, "X.TXT", kEnter}, "X.TXT"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    Choose(c.keys);
    EXPECT_EQ(Device(), c.device);
    // Two cases use report.txt. A file left by the first would bring up the replace question in
    // the second, and the rest of its keys would land in the wrong fields.
    EXPECT_FALSE(fs.HasFile(c.device)) << "the check leaves no file behind";
  }
}

TEST_F(SeldevTest, EscInTheChoicesBlanksTheNameAndTheChoiceIsMadeAgain) {
  Choose({'F', kEnter, "OLD.TXT", kEsc /* the typing undone */, kEsc /* back to the choices */,
          [&] { EXPECT_TRUE(Shows("Enter file name:")); },
          kEsc /* back to the first field */,
          [&] {
            // Field 2 is the choice of device and field 3 the file name. Going back to field 2
            // clears the name and the prompt, and also the device that Choose had preset.
            EXPECT_EQ(Device(), "");
            EXPECT_EQ(NameShown(), "");
            EXPECT_FALSE(Shows("Enter file name:"));
            EXPECT_EQ(CurrentField(), 2);
          },
          kCtrlEsc /* cannot leave the window */, 's', kEnter});
  // The 's' after Ctrl+Esc is still read as a choice, which shows that the window had stayed open.
  EXPECT_EQ(Device(), "CON");
}

TEST_F(SeldevTest, ADatExtensionIsRefused) {
  Choose({'F', kEnter, "report.dat", kEnter,
          [&] {
            // The name was typed in lower case and already stands in capitals when the message
            // opens, so the rule holds for either case. The message box covers part of the
            // window's bottom border.
            EXPECT_TRUE(ScreenShows(display, {
                "", "", "", "", "", "", "", "",
                "            ╔══════════════════════════════════════════════════════╗",
                "            ║                Save Report to a File.                ║",
                "            ║                                                      ║",
                "            ║     Output Report to:   Printer   Screen   File      ║",
                "            ║                                                      ║",
                "            ║   Enter file name:  REPORT.DAT                       ║",
                "            ╚═════════════╔══════════════════════════╗═════════════╝",
                "                          ║          ERROR!          ║",
                "                          ║  File extenstion '.DAT'  ║",
                "                          ║      is NOT allowed.     ║",
                "                          ║      Press any key.      ║",
                "                          ╚══════════════════════════╝",
                "", "", "", "", ""}));
            EXPECT_EQ(bells, 1);
          },
          'x',
          [&] {
            EXPECT_FALSE(Shows("ERROR!"));
            EXPECT_EQ(CurrentField(), 3);
            EXPECT_EQ(NameShown(), "REPORT.DAT");  // kept for correction
          },
          kCtrlHome, "report.txt", kEnter});
  // The message takes one key of its own, the 'x'. Without it in the script, Ctrl+Home would only
  // close the box.
  EXPECT_EQ(Device(), "REPORT.TXT");
}

TEST_F(SeldevTest, TheProgramsOwnFilesAreRefusedWhateverThePath) {
  struct Case {
    const char* name;
    const char* reason;
  } const cases[] = {
      {"zephtran.k01", "ZEPHTRAN.K01 is a file of the program"},
      {"./ZEPHTRAN.DAT", "ZEPHTRAN.DAT is a file of the program"},  // its first '.' is not the extension's
      {"sub/../ZEPHPAY.K02", "ZEPHPAY.K02 is a file of the program"},
      {"ZEPHTEMP", "ZEPHTEMP is a file of the program"},
      {"TALMORE.HLP", "TALMORE.HLP is a file of the program"},
      {"BRAMBLE.DMP", "BRAMBLE.DMP is a file of the program"},
  };
  // The directory must exist for the path through sub/.. to lead anywhere. The refusal then rests
  // on the file's own name and not on a path that is not found.
  fs.AddDirectory("/data/SUB");
  // The listing is taken after the directory is added and compared once after all the cases.
  // Neither a refused name nor the accepted OK.TXT may have created a file by then.
  const std::vector<std::string> before = fs.AllFiles();
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    // The bell count runs on across the loop, so it starts again from zero for each case to show
    // that a refusal beeps exactly once.
    bells = 0;
    Choose({'F', kEnter, c.name, kEnter,
            [&] {
              EXPECT_TRUE(Shows(c.reason)) << testing_support::ScreenDump(display);
              EXPECT_TRUE(Shows("and may not be written."));
              EXPECT_EQ(bells, 1);
            },
            'x', [&] { EXPECT_EQ(CurrentField(), 3); }, kCtrlHome, "OK.TXT", kEnter});
    // OK.TXT is shorter than the refused names. That nothing of them trails behind it shows that
    // typing after Ctrl+Home replaces the whole field.
    EXPECT_EQ(Device(), "OK.TXT");
  }
  EXPECT_EQ(fs.AllFiles(), before);
}

TEST_F(SeldevTest, AFileThatCannotBeWrittenIsToldWithTheReasonAndChosenAgain) {
  // The file exists and is read-only, so both the replace question and the refusal could apply.
  // The refusal has to come first, since a Yes could not be carried out.
  SetFile("LOCKED.TXT", "kept");
  fs.SetReadOnly("LOCKED.TXT", true);
  // The reasons are the system's (the error table's words on this test
  // file system, which has no errno).
  struct Case {
    const char* name;
    const char* first;
    const char* reason;
  } const cases[] = {
      {"NODIR/REPORT.TXT", "Cannot write NODIR/REPORT.TXT:", "PATH NOT FOUND"},
      {"LOCKED.TXT", "Cannot write LOCKED.TXT:", "ACCESS DENIED"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    Choose({'F', kEnter, c.name, kEnter,
            [&] {
              EXPECT_TRUE(Shows(c.first)) << testing_support::ScreenDump(display);
              EXPECT_TRUE(Shows(c.reason)) << testing_support::ScreenDump(display);
              EXPECT_FALSE(Shows("Replace File?"));
            },
            'x', [&] { EXPECT_EQ(NameShown(), c.name); }, kCtrlHome, "GOOD.TXT", kEnter});
    EXPECT_EQ(Device(), "GOOD.TXT");
  }
  EXPECT_EQ(File("LOCKED.TXT"), "kept");
}

TEST_F(SeldevTest, AnExistingFileIsReplacedOnlyAfterYes) {
  SetFile("OLD.TXT", "kept");
  // The two lambdas serve as steps in the scripts below: one checks the question with its preset
  // N, the other the return to the name field.
  auto asked = [&] {
    EXPECT_EQ(Bytes(16, 25, 10), "WARNING ! ");
    EXPECT_EQ(Attr(16, 25), 0xCF);
    EXPECT_EQ(Bytes(16, 35, 22), "File already exists...");
    EXPECT_EQ(Bytes(18, 29, 20), "Replace File? (Y/N):");
    EXPECT_EQ(Bytes(18, 51, 1), "N");
  };
  // The name stays in the field after a No, so in the scripts a bare Enter is enough to bring the
  // question up again.
  auto back = [&] {
    EXPECT_FALSE(Shows("Replace File?"));
    EXPECT_EQ(CurrentField(), 3);
    EXPECT_EQ(NameShown(), "OLD.TXT");
  };
  // y (upper-cased) takes the name.
  Choose({'F', kEnter, "old.txt", kEnter, asked, 'y', kEnter});
  EXPECT_EQ(Device(), "OLD.TXT");
  // N, and Enter on the preset N, go back to the name; a blank answer is
  // not taken.
  Choose({'F', kEnter, "old.txt", kEnter, asked, 'N', kEnter, back, kEnter, asked, kEnter, back, kEnter,
          kCtrlHome, kEnter, [&] { EXPECT_TRUE(Shows("Replace File?")); }, 'Y', kEnter});
  // Ctrl+Home by itself does not blank the name: the Enter right after it asks about OLD.TXT once
  // more.
  EXPECT_EQ(Device(), "OLD.TXT");
  // Added to, not replaced: no question.
  Choose({'F', kEnter, "+old.txt", kEnter});
  // The '+' stays in front of the device name, so the printing that follows can still tell adding
  // from replacing.
  EXPECT_EQ(Device(), "+OLD.TXT");
  // The file is unchanged even after two answers of Yes: SELDEV only settles the name and leaves
  // the writing to the report.
  EXPECT_EQ(File("OLD.TXT"), "kept");
}

}  // namespace
}  // namespace bramble
