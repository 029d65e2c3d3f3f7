// The program that the kill trials kill: in DIR, runs the whole program
// headless on the journey's keys (journey.h), on the real files. With
// PAUSE_AT_WRITE n > 0 it stops before its n-th write (truncations count),
// tells the parent by writing 'p' to the pipe end NOTE_FD, and waits there
// to be killed, so that the parent never has to guess when to kill.
//
// Usage: app_kill_child DIR NOTE_FD PAUSE_AT_WRITE
// Exit codes: the program's; 2 for bad arguments or a directory that
// cannot be entered; 3 when the journey did not find what it expected.

#include <unistd.h>

#include <cstdio>
#include <cstdlib>

#include "app/tests/journey.h"
#include "app/tests/soak_files.h"
#include "platform/posix_file_system.h"

int main(int argc, char** argv) {
  if (argc != 4) {
    std::fprintf(stderr, "usage: %s DIR NOTE_FD PAUSE_AT_WRITE\n", argv[0]);
    return 2;
  }
  const int note = std::atoi(argv[2]);
  const long long pause_at = std::atoll(argv[3]);
  if (chdir(argv[1]) != 0) {
    std::perror(argv[1]);
    return 2;
  }
  bramble::PosixFileSystem base;
  bramble::WatchedFileSystem fs(base, ".");
  if (pause_at > 0) {
    fs.AtNthWrite(pause_at, [note] {
      const char c = 'p';
      if (write(note, &c, 1) != 1) _exit(2);
      for (;;) pause();
    });
  }
  const bramble::JourneyRun run = bramble::RunJourney(fs, bramble::Journey(), nullptr);
  if (!run.failure.empty()) {
    std::fprintf(stderr, "%s\n", run.failure.c_str());
    return 3;
  }
  return run.exit_code;
}
