#include "platform/signal_state.h"

#include <unistd.h>

#include <atomic>
#include <cerrno>

#include "platform/terminal_session.h"

namespace bramble {
namespace {

// File-scope state shared with the handlers (see the header: the one
// documented exception to "no globals"). Every member is a lock-free
// atomic so that a handler may read and write it at any moment.
std::atomic<bool> g_break{false};
std::atomic<int> g_terminate{0};
std::atomic<bool> g_resize{false};
std::atomic<bool> g_resumed{false};
std::atomic<bool> g_polling{false};
std::atomic<TerminalSession*> g_session{nullptr};
std::atomic<bool> g_installed{false};

constexpr int kExitSignals[] = {SIGINT, SIGTERM, SIGHUP};
constexpr int kCrashSignals[] = {SIGSEGV, SIGBUS, SIGFPE, SIGILL, SIGABRT};
constexpr int kAllSignals[] = {SIGINT, SIGTERM, SIGHUP, SIGWINCH, SIGTSTP, SIGCONT,
                               SIGSEGV, SIGBUS, SIGFPE, SIGILL, SIGABRT};
constexpr int kSignalCount = sizeof(kAllSignals) / sizeof(kAllSignals[0]);

// The handlers in force before Install(), in the order of kAllSignals.
// Written only by Install() and read only by Uninstall(), both on the
// main path.
struct sigaction g_previous[kSignalCount];

static_assert(std::atomic<bool>::is_always_lock_free);
static_assert(std::atomic<int>::is_always_lock_free);
static_assert(std::atomic<TerminalSession*>::is_always_lock_free);

void OnExitSignal(int sig) {
  if (g_polling.load()) {
    if (sig == SIGINT) {
      g_break.store(true);
    } else {
      g_terminate.store(sig);
    }
    return;
  }
  SignalState::RestoreSession();
  _exit(128 + sig);
}

void OnCrashSignal(int sig) {
  SignalState::RestoreSession();
  struct sigaction dfl = {};
  dfl.sa_handler = SIG_DFL;
  sigemptyset(&dfl.sa_mask);
  sigaction(sig, &dfl, nullptr);
  raise(sig);
}

void OnResize(int) { g_resize.store(true); }

// SIGTSTP from outside (Ctrl+Z is a key of the program): the terminal goes
// back to the user, then the process stops as SIGTSTP's default action
// would stop it. When it is continued, OnContinue takes the terminal back
// (it runs as soon as the stop ends, inside the raise below), and this
// handler puts itself in place again.
void OnSuspend(int) {
  const int saved_errno = errno;
  SignalState::SuspendSession();
  struct sigaction dfl = {}, mine = {};
  dfl.sa_handler = SIG_DFL;
  sigemptyset(&dfl.sa_mask);
  sigaction(SIGTSTP, &dfl, &mine);
  sigset_t tstp;
  sigemptyset(&tstp);
  sigaddset(&tstp, SIGTSTP);
  sigprocmask(SIG_UNBLOCK, &tstp, nullptr);
  raise(SIGTSTP);
  sigaction(SIGTSTP, &mine, nullptr);
  errno = saved_errno;
}

// SIGCONT: after a stop, whoever stopped the process.
void OnContinue(int) {
  const int saved_errno = errno;
  SignalState::ResumeSession();
  g_resumed.store(true);
  errno = saved_errno;
}

bool IsIn(int sig, const int* list, int n) {
  for (int i = 0; i < n; ++i) {
    if (list[i] == sig) return true;
  }
  return false;
}

}  // namespace

void SignalState::Install() {
  if (g_installed.exchange(true)) return;
  for (int i = 0; i < kSignalCount; ++i) {
    const int sig = kAllSignals[i];
    struct sigaction sa = {};
    sigemptyset(&sa.sa_mask);
    sa.sa_flags = SA_RESTART;
    if (sig == SIGWINCH) {
      sa.sa_handler = OnResize;
    } else if (sig == SIGTSTP) {
      sa.sa_handler = OnSuspend;
    } else if (sig == SIGCONT) {
      sa.sa_handler = OnContinue;
    } else if (IsIn(sig, kExitSignals, 3)) {
      sa.sa_handler = OnExitSignal;
      // The exit signals do not interrupt each other's restore.
      for (int s : kExitSignals) sigaddset(&sa.sa_mask, s);
    } else {
      sa.sa_handler = OnCrashSignal;
      for (int s : kCrashSignals) sigaddset(&sa.sa_mask, s);
      for (int s : kExitSignals) sigaddset(&sa.sa_mask, s);
    }
    sigaction(sig, &sa, &g_previous[i]);
  }
}

void SignalState::Uninstall() {
  if (!g_installed.exchange(false)) return;
  for (int i = 0; i < kSignalCount; ++i) sigaction(kAllSignals[i], &g_previous[i], nullptr);
}

bool SignalState::installed() { return g_installed.load(); }

void SignalState::AttachSession(TerminalSession* session) { g_session.store(session); }

void SignalState::DetachSession(TerminalSession* session) {
  TerminalSession* expected = session;
  g_session.compare_exchange_strong(expected, nullptr);
}

void SignalState::RestoreSession() {
  TerminalSession* s = g_session.load();
  if (s != nullptr) s->Restore();
}

void SignalState::SuspendSession() {
  TerminalSession* s = g_session.load();
  if (s != nullptr) s->Suspend();
}

void SignalState::ResumeSession() {
  TerminalSession* s = g_session.load();
  if (s != nullptr) s->Resume();
}

void SignalState::EnableBreakPolling(bool on) { g_polling.store(on); }
bool SignalState::break_polling() { return g_polling.load(); }

bool SignalState::break_pending() { return g_break.load(); }
void SignalState::RaiseBreak() { g_break.store(true); }
bool SignalState::TakeBreak() { return g_break.exchange(false); }

int SignalState::terminate_signal() { return g_terminate.load(); }

bool SignalState::TakeResize() { return g_resize.exchange(false); }
void SignalState::RaiseResize() { g_resize.store(true); }

bool SignalState::TakeResumed() { return g_resumed.exchange(false); }
void SignalState::RaiseResumed() { g_resumed.store(true); }

bool SignalState::wake_pending() {
  return g_break.load() || g_terminate.load() != 0 || g_resize.load() || g_resumed.load();
}

void SignalState::IgnoreFileSizeSignal() {
  struct sigaction sa = {};
  sa.sa_handler = SIG_IGN;
  sigemptyset(&sa.sa_mask);
  sigaction(SIGXFSZ, &sa, nullptr);
}

void SignalState::Reset() {
  Uninstall();
  g_session.store(nullptr);
  g_break.store(false);
  g_terminate.store(0);
  g_resize.store(false);
  g_resumed.store(false);
  g_polling.store(false);
}

}  // namespace bramble
