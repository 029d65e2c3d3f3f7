/*
 * Spools a print job to a temporary file and hands it to an external program. Write opens the file
 * on demand and appends; EndJob rewinds it and passes it to Run, which starts the program, gathers
 * its error output and waits for it. The descriptor fd_ is the whole job state, with -1 meaning no
 * job. Failures pass through Fail, which records the error but leaves fd_ alone, and this is what
 * makes a second EndJob possible.
 */
#include "platform/queue_printer.h"

#include <fcntl.h>
#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <cstdlib>
#include <vector>

extern char** environ;

namespace bramble {
namespace {

constexpr size_t kMaxMessage = 200;

// An error text without its line ends, cut to a length a message can show.
std::string OneLine(std::string text) {
  for (char& c : text) {
    if (c == '\n' || c == '\r' || c == '\t') c = ' ';
  }
  // Trims both ends after the line ends have become blanks, so "\nlp: no\n" gives "lp: no". Text
  // of blanks alone gives "", which EndJob takes as no message.
  const size_t first = text.find_first_not_of(' ');
  if (first == std::string::npos) return "";
  text = text.substr(first, text.find_last_not_of(' ') - first + 1);
  if (text.size() > kMaxMessage) text.resize(kMaxMessage);
  return text;
}

int OpenTemporary() {
  const char* dir = std::getenv("TMPDIR");
  std::string path = std::string(dir != nullptr && *dir != '\0' ? dir : "/tmp") + "/bramblestock-print-XXXXXX";
  // mkostemp writes the chosen name over the X's in path itself, so the unlink below removes the
  // right file.
  const int fd = mkostemp(path.data(), O_CLOEXEC);
  if (fd >= 0) unlink(path.c_str());  // the open descriptor keeps it until the job ends
  return fd;
}

// Starts argv[0] with the job on its standard input and collects its
// error output; the exit status in *status. Returns 0 or the errno of a
// start that failed.
int Run(const std::vector<std::string>& args, int input, int* status, std::string* errors) {
  std::vector<char*> argv;
  // The pointers lead into the strings of args, which must stay unchanged until the spawn is done.
  for (const std::string& a : args) argv.push_back(const_cast<char*>(a.c_str()));
  argv.push_back(nullptr);

  int pipe_fds[2];
  if (pipe2(pipe_fds, O_CLOEXEC) != 0) return errno;
  posix_spawn_file_actions_t actions;
  posix_spawn_file_actions_init(&actions);
  // The copy made by dup2 loses the close-on-exec flag and shares its file offset with input, so
  // the child's reading moves the parent's position too.
  posix_spawn_file_actions_adddup2(&actions, input, 0);
  posix_spawn_file_actions_addopen(&actions, 1, "/dev/null", O_WRONLY, 0);
  posix_spawn_file_actions_adddup2(&actions, pipe_fds[1], 2);
  posix_spawnattr_t attr;
  posix_spawnattr_init(&attr);
  sigset_t none, all;
  sigemptyset(&none);
  sigfillset(&all);
  // Blocked and ignored signals would survive the exec, so the child gets an empty mask and
  // default actions.
  posix_spawnattr_setsigmask(&attr, &none);
  posix_spawnattr_setsigdefault(&attr, &all);
  short flags = POSIX_SPAWN_SETSIGMASK | POSIX_SPAWN_SETSIGDEF;
#ifdef POSIX_SPAWN_SETSID
  // No controlling terminal: lp can neither read the keyboard nor get the
  // terminal's Ctrl+C.
  flags |= POSIX_SPAWN_SETSID;
#endif
  posix_spawnattr_setflags(&attr, flags);

  pid_t pid = 0;
  const int rc = posix_spawnp(&pid, argv[0], &actions, &attr, argv.data(), environ);
  posix_spawn_file_actions_destroy(&actions);
  posix_spawnattr_destroy(&attr);
  // The parent must give up its write end before reading, or the loop below would never see end of
  // file.
  close(pipe_fds[1]);
  // posix_spawnp returns the error number itself. No child is left to wait for here.
  if (rc != 0) {
    close(pipe_fds[0]);
    return rc;
  }
  char buf[512];
  for (;;) {
    const ssize_t got = read(pipe_fds[0], buf, sizeof buf);
    if (got > 0) {
      // The size is tested before appending, so up to 799 + 512 = 1311 bytes can be kept. Reading
      // goes on beyond that, since a child blocked on a full pipe would never exit.
      if (errors->size() < 4 * kMaxMessage) errors->append(buf, static_cast<size_t>(got));
    } else if (got == 0 || errno != EINTR) {
      break;
    }
  }
  close(pipe_fds[0]);
  while (waitpid(pid, status, 0) < 0) {
    if (errno != EINTR) return errno;
  }
  return 0;
}

}  // namespace

QueuePrinter::QueuePrinter(std::string queue, bool raw, std::string program)
    : queue_(std::move(queue)), raw_(raw), program_(std::move(program)) {}

QueuePrinter::~QueuePrinter() { DropJob(); }

std::string QueuePrinter::Describe() const {
  std::string d = queue_.empty() ? "the default print queue" : "print queue " + queue_;
  return raw_ ? d + " (raw)" : d;
}

int QueuePrinter::Fail(int sys_errno, std::string message) {
  // No DOS error says "the print system failed"; the errno tells the
  // critical-error window what kind of trouble it was.
  last_ = IoError{dos::kUnknownError, dos::kWriteFault, sys_errno, true};
  message_ = OneLine(std::move(message));
  return last_.dos;
}

int QueuePrinter::Write(const void* data, size_t n, size_t* written) {
  *written = 0;
  // Even a write of 0 bytes opens a job.
  if (fd_ < 0) {
    fd_ = OpenTemporary();
    if (fd_ < 0) return Fail(errno, "no temporary file for the print job: " + SystemErrorText(errno));
  }
  const auto* p = static_cast<const char*>(data);
  while (*written < n) {
    // A write may take only part. If 4096 of 10000 bytes went out before an error, *written is
    // 4096 and the caller can resume with the other 5904.
    const ssize_t put = write(fd_, p + *written, n - *written);
    if (put < 0) {
      if (errno == EINTR) continue;
      return Fail(errno, "print job: " + SystemErrorText(errno));
    }
    *written += static_cast<size_t>(put);
  }
  last_ = IoError{};
  message_.clear();
  return 0;
}

int QueuePrinter::EndJob() {
  if (fd_ < 0) return 0;
  // Writing, or an earlier failed try, leaves the shared offset past the start; without the rewind
  // the program would miss bytes.
  if (lseek(fd_, 0, SEEK_SET) < 0) return Fail(errno, "print job: " + SystemErrorText(errno));
  std::vector<std::string> args = {program_, "-s"};
  if (!queue_.empty()) args.insert(args.end(), {"-d", queue_});
  if (raw_) args.insert(args.end(), {"-o", "raw"});
  args.insert(args.end(), {"-t", "Bramblestock"});

  int status = 0;
  std::string errors;
  // Run's result covers only starting and waiting; the program's own verdict is in status.
  if (const int rc = Run(args, fd_, &status, &errors); rc != 0) {
    return Fail(rc, program_ + ": " + SystemErrorText(rc));
  }
  if (!WIFEXITED(status) || WEXITSTATUS(status) != 0) {
    std::string why = OneLine(errors);
    // A program that fails silently still gets a message, such as "lp ended with status 1".
    if (why.empty()) {
      why = WIFEXITED(status) ? program_ + " ended with status " + std::to_string(WEXITSTATUS(status))
                              : program_ + " was ended by signal " + std::to_string(WTERMSIG(status));
    }
    return Fail(EIO, why);
  }
  // Only an accepted job is closed, which also frees the unlinked file's space.
  DropJob();
  last_ = IoError{};
  message_.clear();
  return 0;
}

void QueuePrinter::DropJob() {
  // Resetting fd_ below makes a repeated call harmless, as when the destructor follows EndJob.
  if (fd_ >= 0) close(fd_);
  fd_ = -1;
}

}  // namespace bramble
