/*
 * Leads the ways out of a run through the same last steps: settle the printer's job, close or let
 * go of the files, restore the terminal, exit. The constructor hangs these sequences on the halt,
 * the error state and the key reader. The windows wait through ReaderKeys, which borrows that same
 * key reader and puts its hooks back after each key. Run returns to its caller; End does not.
 */
#include "app/program_ends.h"

#include <cstdio>
#include <cstdlib>
#include <optional>

#include "app/talmore.h"
#include "app/transaction_save.h"

namespace bramble {

Keycode ProgramEnds::ReaderKeys::WaitKey(const std::string& help_topic) {
  static constexpr Keycode kBreakKey = 0xFFFF;  // no key has this code
  const Keycode last = keys_.last_keycode();
  auto on_break = keys_.on_break;
  auto supply = keys_.key_supply;
  bool broke = false;
  // For this wait a Ctrl-Break only sets the flag, since the usual hook would raise a stop from
  // inside a window. The key supplied below then lets Read finish, and the flag, not that key,
  // decides the result.
  keys_.on_break = [&] { broke = true; };
  keys_.key_supply = [&]() -> std::optional<Keycode> {
    if (broke) return kBreakKey;
    return std::nullopt;
  };
  keys_.set_default_help_topic(help_topic);
  keys_.Read();
  const Keycode key = broke ? kBreakRequested : keys_.last_keycode();
  keys_.set_default_help_topic(help_.default_topic());
  keys_.on_break = on_break;
  keys_.key_supply = supply;
  // The procedure that the window interrupted may still test its own last key.
  keys_.set_last_keycode(last);
  return key;
}

ProgramEnds::ProgramEnds(Program& p, Hooks hooks)
    : p_(p), hooks_(std::move(hooks)), window_keys_(p.fields.keys(), p.speaker, *p.help),
      halt_window_(p.screen, window_keys_, p.options.halt_pause), halt_(p.fs, p.clock, p.open_files),
      stop_(p.screen, window_keys_, p.options.stop_window, [this](int code) { End(code); }),
      critical_(p.screen, window_keys_, [this](int code) { End(code); }) {
  halt_.set_presenter([this](const HaltFacts& facts, const std::string& report) { halt_window_.Present(facts, report); });
  halt_.set_release([this] {
    p_.printer.printer().DropJob();
    p_.engine.CloseAfterHalt();
    Restore();
  });
  halt_.set_exit([this](int code) { Exit(code); });
  p.errors.set_halt_handler(&halt_);
  p.errors.set_stop_handler(&stop_);
  p.errors.set_critical_handler(&critical_);

  KeyReader& keys = p.fields.keys();
  // Capturing keys by reference outlives the constructor: it names the reader that fields hands
  // out, not a local object.
  keys.on_break = [this, &keys] {
    const Keycode last = keys.last_keycode();
    p_.errors.Stop("Ctrl-Break");
    keys.set_last_keycode(last);
  };
  keys.on_terminate = [this](int) {
    // A normal end, unless a halt is already under way; a save cut short
    // is left for the next start's roll-back.
    p_.printer.printer().DropJob();
    if (p_.errors.halting()) p_.engine.CloseAfterHalt();
    else CloseFilesAtEnd(p_.engine);
    Restore();
    Exit(0);
  };
  keys.on_end = [this] {
    p_.printer.printer().DropJob();
    CloseFilesAtEnd(p_.engine);
    Restore();
    Exit(0);
  };
}

int ProgramEnds::Run() {
  TALMORE(p_);
  (void)p_.printer.Finish();
  p_.engine.CloseAll();
  Restore();
  return 0;
}

void ProgramEnds::End(int code) {
  // What a report or check run printed goes to the printer when the user
  // chose to end (the stop window), and is dropped after Abort.
  if (code == 0) (void)p_.printer.Finish();
  else p_.printer.printer().DropJob();
  p_.engine.CloseAfterHalt();
  Restore();
  if (!p_.exit_advice.empty()) std::fprintf(stderr, "%s\n", p_.exit_advice.c_str());
  Exit(code);
}

void ProgramEnds::Exit(int code) {
  if (hooks_.exit) hooks_.exit(code);
  // Reached when the hook is empty or returns; callers rely on Exit being noreturn.
  std::abort();
}

void ProgramEnds::Restore() {
  if (hooks_.restore_terminal) hooks_.restore_terminal();
}

}  // namespace bramble
