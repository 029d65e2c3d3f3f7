#ifndef BRAMBLE_APP_TESTS_JOURNEY_H_
#define BRAMBLE_APP_TESTS_JOURNEY_H_

// A user's journey through the whole program, headless: the first start
// on a directory that holds only the settings file, two bank accounts,
// payees and spending accounts, a standard transaction, checks and
// deposits in the register (one from the standard transaction), one
// changed and one deleted, a transaction added from the payee list, a
// report into a file and a check printed, two transactions cancelled, the
// oldest two days deleted, and the end. The kill trials
// run it in a child process and stop it at chosen writes.
//
// The program runs as a user starts it (TALMORE with the run time's
// windows and ways out) on the files of the current directory, with a
// clock that stands still, so that two runs of the journey make the same
// writes in the same order.

#include <cstdint>
#include <functional>
#include <string>
#include <vector>

#include "platform/file_system.h"
#include "platform/keycodes.h"

namespace bramble {

// One step: a key, a text typed key by key, or what the screen must show
// when the program asks for the next key.
struct JourneyStep {
  Keycode key = 0;
  std::string text;
  std::string expect;
};

const std::vector<JourneyStep>& Journey();

// What a run of the program saw.
struct JourneyRun {
  int exit_code = -1;
  std::string failure;  // a screen that did not show what the journey expected
  std::string screen;   // the screen at the first key the program asked for
};

// Runs the program on fs (the current directory's files) with the steps'
// keys. before_key runs whenever the program asks for a key, with the
// number of keys handed out before; exit ends the process with a code
// (empty: the run unwinds and returns, for a run in the test's own
// process).
JourneyRun RunJourney(FileSystem& fs, const std::vector<JourneyStep>& steps,
                      const std::function<void(int64_t)>& before_key, const std::function<void(int)>& exit = {});

}  // namespace bramble

#endif  // BRAMBLE_APP_TESTS_JOURNEY_H_
