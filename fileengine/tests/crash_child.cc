// The writer that the real-process crash test kills: in DIR, starts as the
// program does (rolling back a left-over journal), then saves transactions
// 1 to COUNT one after the other, each in its own logged update (all to
// the bank account ACCOUNT when it is given). After each committed save it
// writes the number of saves committed so far, as ten digits and a
// newline, at the start of the file MARKER, so that the parent knows which
// save a kill can have interrupted.
//
// Usage: fileengine_crash_child DIR MARKER COUNT [ACCOUNT]
// Exit codes: 0 all saved, 2 usage or a file that cannot be used,
// 3 a save that failed (a halt ends with 255).

#include <fcntl.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <string>

#include "fileengine/tests/crash_harness.h"
#include "platform/posix_file_system.h"

int main(int argc, char** argv) {
  if (argc != 4 && argc != 5) {
    std::fprintf(stderr, "usage: %s DIR MARKER COUNT [ACCOUNT]\n", argv[0]);
    return 2;
  }
  const int count = std::atoi(argv[3]);
  const int marker = open(argv[2], O_WRONLY | O_CREAT | O_TRUNC, 0644);
  if (marker < 0 || chdir(argv[1]) != 0) {
    std::perror(argv[0]);
    return 2;
  }
  bramble::PosixFileSystem fs;
  bramble::Checkbook checkbook(fs, nullptr);
  if (int rc = checkbook.Start(); rc != 0) {
    std::fprintf(stderr, "%s: start failed with %d\n", argv[0], rc);
    return 2;
  }
  for (int n = 1; n <= count; ++n) {
    bramble::Entry entry = bramble::NthSave(n);
    if (argc == 5) entry.account = argv[4];
    if (int rc = checkbook.Save(entry); rc != 0) {
      std::fprintf(stderr, "%s: save %d failed with %d\n", argv[0], n, rc);
      return 3;
    }
    char line[16];
    std::snprintf(line, sizeof line, "%010d\n", n);
    if (pwrite(marker, line, 11, 0) != 11) return 2;
  }
  checkbook.Close();
  return 0;
}
