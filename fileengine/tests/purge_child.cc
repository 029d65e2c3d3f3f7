// The program that the purge crash test kills: in DIR, starts as the
// program does and runs the deletion of old transactions of account 1001
// up to kCutOff, the program's own run, on real files. From the first pack
// on it counts the changes it is about to make to the disk (each write,
// truncation, creation, deletion and rename of a file); before change
// number STOP it writes "at STOP\n" to the file descriptor FD and waits
// there, so that the parent's SIGKILL lands before that change and no
// other. When the run ends first it writes "done N\n" (N: the changes
// counted) and exits with 0.
//
// Usage: fileengine_purge_child DIR FD STOP
// Exit codes: 0 the run ended, 2 usage or a file that cannot be used,
// 3 the run was refused (a halt ends with 255).

#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <string>

#include "app/purge_run.h"
#include "fileengine/tests/change_hook_file_system.h"
#include "fileengine/tests/crash_harness.h"
#include "platform/posix_file_system.h"

namespace bramble {
namespace {

// Counts the changes once armed, and stops before change number `stop`.
struct ChangePause {
  int fd;
  long stop;
  bool armed = false;
  long changes = 0;
  void Before() {
    if (!armed || ++changes != stop) return;
    const std::string line = "at " + std::to_string(stop) + "\n";
    if (write(fd, line.data(), line.size()) != static_cast<ssize_t>(line.size())) std::_Exit(2);
    for (;;) pause();
  }
};

}  // namespace
}  // namespace bramble

int main(int argc, char** argv) {
  if (argc != 4) {
    std::fprintf(stderr, "usage: %s DIR FD STOP\n", argv[0]);
    return 2;
  }
  const int fd = std::atoi(argv[2]);
  const long stop = std::atol(argv[3]);
  if (chdir(argv[1]) != 0) {
    std::perror(argv[0]);
    return 2;
  }
  bramble::PosixFileSystem posix;
  bramble::ChangeHookFileSystem fs(posix);
  bramble::ChangePause pause_at{fd, stop};
  fs.before_change = [&pause_at](bramble::DiskChange) { pause_at.Before(); };
  bramble::CheckbookRun checkbook(fs, nullptr);
  if (int rc = checkbook.Start(); rc != 0) {
    std::fprintf(stderr, "%s: start failed with %d\n", argv[0], rc);
    return 2;
  }
  const bramble::PurgeOutcome outcome = bramble::PurgeOldTransactions(
      {checkbook.engine, checkbook.tran, checkbook.pay, checkbook.acn, bramble::kLogName}, "1001", bramble::kCutOff,
      [&](std::string_view phase) {
        if (phase == bramble::kPurgePackingTransactions) pause_at.armed = true;
      });
  if (outcome != bramble::PurgeOutcome::kDone) return 3;
  checkbook.Close();
  const std::string line = "done " + std::to_string(pause_at.changes) + "\n";
  if (write(fd, line.data(), line.size()) != static_cast<ssize_t>(line.size())) return 2;
  return 0;
}
