// The writer that the real-process crash test kills: in DIR, starts as the
// program does (rolling back a left-over journal), then saves transactions
// 1 to COUNT one after the other through the program's own save, each in
// its own logged update (all to the bank account ACCOUNT when it is given).
// After each committed save it writes the number of saves committed so
// far, as ten digits and a newline, at the start of the file MARKER, so
// that the parent knows which save a kill can have interrupted.
//
// It also tells the parent through the pipe end NOTE_FD: the byte 'c'
// once its first save is committed, and, when PAUSE_SAVE and PAUSE_WRITES
// are given, the byte 'p' once save number PAUSE_SAVE has made
// PAUSE_WRITES writes (truncations count as writes, as in the fake file
// system), before it makes the next one; there it waits to be killed. So
// the parent never has to guess how long a start takes, and can kill it
// at a chosen write inside a logged update, whatever the load.
//
// ACCOUNT, when given, is the bank account every save is made in (one
// of the demo data's, for instance); PAUSE_SAVE 0 pauses nowhere.
//
// Usage: fileengine_crash_child DIR MARKER COUNT NOTE_FD [PAUSE_SAVE PAUSE_WRITES [ACCOUNT]]
// Exit codes: 0 all saved, 2 usage or a file that cannot be used,
// 3 a save that failed (a halt ends with 255).

#include <fcntl.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <memory>
#include <string>

#include "fileengine/tests/change_hook_file_system.h"
#include "fileengine/tests/crash_harness.h"
#include "platform/posix_file_system.h"

namespace bramble {
namespace {

bool Note(int fd, char c) { return write(fd, &c, 1) == 1; }

// Before each write or truncation: after `left` more of them, the next
// one waits to be killed instead (negative: never).
struct WritePause {
  int note;
  int64_t left = -1;
  void Before(DiskChange change) {
    if (change != DiskChange::kWrite && change != DiskChange::kTruncate) return;
    if (left == 0) {
      if (!Note(note, 'p')) _exit(2);
      for (;;) pause();
    }
    if (left > 0) --left;
  }
};

}  // namespace
}  // namespace bramble

int main(int argc, char** argv) {
  if (argc != 5 && argc != 7 && argc != 8) {
    std::fprintf(stderr, "usage: %s DIR MARKER COUNT NOTE_FD [PAUSE_SAVE PAUSE_WRITES [ACCOUNT]]\n", argv[0]);
    return 2;
  }
  const int count = std::atoi(argv[3]);
  const int note = std::atoi(argv[4]);
  const int pause_save = argc >= 7 ? std::atoi(argv[5]) : 0;
  const int64_t pause_writes = argc >= 7 ? std::atoll(argv[6]) : 0;
  const int marker = open(argv[2], O_WRONLY | O_CREAT | O_TRUNC, 0644);
  if (marker < 0 || chdir(argv[1]) != 0) {
    std::perror(argv[0]);
    return 2;
  }
  bramble::PosixFileSystem posix;
  bramble::ChangeHookFileSystem fs(posix);
  bramble::WritePause pause_at{note};
  fs.before_change = [&pause_at](bramble::DiskChange c) { pause_at.Before(c); };
  bramble::CheckbookRun checkbook(fs, nullptr);
  if (int rc = checkbook.Start(); rc != 0) {
    std::fprintf(stderr, "%s: start failed with %d\n", argv[0], rc);
    return 2;
  }
  for (int n = 1; n <= count; ++n) {
    if (n == pause_save) pause_at.left = pause_writes;
    bramble::Entry entry = bramble::NthSave(n);
    if (argc == 8) entry.account = argv[7];
    if (int rc = checkbook.Save(entry); rc != 0) {
      std::fprintf(stderr, "%s: save %d failed with %d\n", argv[0], n, rc);
      return 3;
    }
    char line[16];
    std::snprintf(line, sizeof line, "%010d\n", n);
    if (pwrite(marker, line, 11, 0) != 11) return 2;
    if (n == 1 && !bramble::Note(note, 'c')) return 2;
  }
  checkbook.Close();
  return 0;
}
