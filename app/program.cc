/*
 * Builds one run from its devices, then hands each option to the part it governs. Members are
 * built in the order the class declares them and later ones take earlier ones as arguments, so
 * that order matters: memory_printer must exist before printer binds to it.
 */
#include "app/program.h"

#include "platform/install_location.h"
#include "platform/fake_printer.h"

namespace bramble {

std::string InstalledDataDirectory() { return BesideExecutable(BRAMBLE_DATA_FROM_BIN); }

Program::Program(const Devices& d, const RunOptions& o)
    : fs(d.fs), clock(d.clock), video(d.video), display(d.display), keyboard(d.keyboard), speaker(d.speaker),
      options(o), engine(fs, clock, errors, open_files), screen(video, errors, clock, display.monochrome()),
      fields(screen, keyboard, display, speaker),
      help(InstallHelp(screen, fields.keys(), speaker, fs, d.path_list, d.installed_dir)), cb(engine),
      memory_printer(d.printer != nullptr ? nullptr : std::make_unique<FakePrinter>()),
      printer(d.printer != nullptr ? *d.printer : *memory_printer, errors), console(screen),
      reports(fs, errors, open_files, printer, console) {
  speaker.set_sound_on(options.sound);
  keyboard.state().set_num_lock_forcing(options.numlock_allowed);
  keyboard.state().set_extended_services(options.extended_keyboard);
  fields.keys().set_blank_delay_ticks(options.blank_ticks);
  // The callback keeps this, which stays valid because a Program cannot be copied or moved.
  console.set_beep([this] { speaker.BEEP(); });
}

}  // namespace bramble
