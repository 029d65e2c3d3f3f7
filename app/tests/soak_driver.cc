/*
 * Runs the whole program over and over on one set of files, feeding it seeded keys and checking
 * the files in between. RunSoak builds one Soak, which makes the demo data, puts a
 * WatchedFileSystem in front of it and starts a new Program on it until the key source is
 * exhausted. While a run is under way, control comes back to the soak through the hooks of
 * SoakKeys: one reads and judges the files before a key, the other answers device-error windows.
 * Counting handlers around the program's own windows tell those hooks whether an operation is
 * under way. What earlier keys and runs left on file is kept in the Soak and compared with each
 * new reading.
 */
#include "app/tests/soak_driver.h"

#include <stdlib.h>
#include <unistd.h>

#include <atomic>
#include <cerrno>
#include <chrono>
#include <condition_variable>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <memory>
#include <mutex>
#include <optional>
#include <set>
#include <sstream>
#include <thread>
#include <vector>

#include "app/program.h"
#include "app/program_ends.h"
#include "app/tests/soak_book.h"
#include "app/tests/soak_files.h"
#include "app/tests/soak_keys.h"
#include "data/checkbook_files.h"
#include "platform/clock.h"
#include "platform/fake_file_system.h"
#include "platform/fake_printer.h"
#include "platform/headless_display.h"
#include "platform/posix_file_system.h"
#include "platform/signal_state.h"
#include "platform/speaker.h"
#include "platform/video_buffer.h"
#include "tools/demo_data.h"

namespace bramble {
namespace {

// How a run ends in the soak: the exit hook unwinds to the restart loop
// instead of ending the process.
struct RunEnded {
  int code;
};

// Counts the run time's windows that are up (each kind nested at most a
// few deep), so that the soak looks at the files only between two actions.
struct WindowsUp {
  // Counts and not flags: when one window opens inside another, closing the inner one must not
  // make the outer one look closed.
  int critical = 0, stop = 0, halt = 0;
  bool any() const { return critical + stop + halt > 0; }
  // The stop window is left out on purpose: a run that ends there with code 0 is still held to the
  // rules of a clean end in AfterRun.
  bool inside_operation() const { return critical + halt > 0; }
};

// Holds a count up for one scope. The destructor also runs when RunEnded is thrown through the
// window, so an end from inside a window leaves no count behind.
struct Depth {
  int& n;
  explicit Depth(int& count) : n(count) { ++n; }
  ~Depth() { --n; }
  Depth(const Depth&) = delete;
  Depth& operator=(const Depth&) = delete;
};

// Passes the question on to the inner handler. The error is copied first, because Soak::Answer
// reads that copy to choose a key while the inner Ask is still waiting.
class CountedCritical final : public CriticalHandler {
 public:
  CountedCritical(CriticalHandler& inner, WindowsUp& up, CriticalError& last) : inner_(inner), up_(up), last_(last) {}
  CriticalAnswer Ask(const CriticalError& e) override {
    Depth d(up_.critical);
    last_ = e;
    return inner_.Ask(e);
  }

 private:
  CriticalHandler& inner_;
  WindowsUp& up_;
  CriticalError& last_;
};

class CountedStop final : public StopHandler {
 public:
  CountedStop(StopHandler& inner, WindowsUp& up) : inner_(inner), up_(up) {}
  void Stop(std::string_view reason) override {
    Depth d(up_.stop);
    inner_.Stop(reason);
  }

 private:
  StopHandler& inner_;
  WindowsUp& up_;
};

class CountedHalt final : public HaltHandler {
 public:
  CountedHalt(HaltHandler& inner, WindowsUp& up, std::map<std::string, int>& halts)
      : inner_(inner), up_(up), halts_(halts) {}
  [[noreturn]] void Halt(int code, const std::string& context, const IoError& dos,
                         const std::string& stored) override {
    Depth d(up_.halt);
    // Counted before the inner call, since control does not come back here from it: the exit hook
    // leaves by throwing.
    ++halts_[std::to_string(code) + " " + context];
    inner_.Halt(code, context, dos, stored);
    std::abort();  // a halt never returns
  }

 private:
  HaltHandler& inner_;
  WindowsUp& up_;
  std::map<std::string, int>& halts_;
};

// The temporary data directory of a soak on the real disk; the process
// works in it while the soak runs (the program names its files relative
// to the current directory).
class TemporaryDirectory {
 public:
  // mkdtemp writes the final name over the X's, so it needs a writable buffer with its own
  // terminating zero. An empty path() afterwards means that the directory could not be made or
  // entered, and Run gives up on it. The old directory is noted before the chdir, for the
  // destructor to go back to.
  TemporaryDirectory() {
    const char* tmp = std::getenv("TMPDIR");
    std::string pattern = std::string(tmp && *tmp ? tmp : "/tmp") + "/bramble-soak-XXXXXX";
    std::vector<char> buf(pattern.begin(), pattern.end());
    buf.push_back('\0');
    if (mkdtemp(buf.data()) != nullptr) path_ = buf.data();
    char cwd[4096];
    if (getcwd(cwd, sizeof cwd) != nullptr) old_ = cwd;
    if (!path_.empty() && chdir(path_.c_str()) != 0) path_.clear();
  }
  // Leaves the directory before removing it, so that the process does not go on in a deleted one.
  // The error_code form of remove_all reports a failed removal without throwing, which a
  // destructor must not do.
  ~TemporaryDirectory() {
    if (!old_.empty() && chdir(old_.c_str()) != 0) std::perror("soak: chdir back");
    std::error_code ignored;
    if (!path_.empty()) std::filesystem::remove_all(path_, ignored);
  }
  TemporaryDirectory(const TemporaryDirectory&) = delete;
  TemporaryDirectory& operator=(const TemporaryDirectory&) = delete;
  const std::string& path() const { return path_; }

 private:
  std::string path_, old_;
};

// Aborts the process, naming the seed, when no key has been asked for in
// a long time (a loop that never waits for a key); a fault only ever runs
// into it, never a slow machine.
class Backstop {
 public:
  // The thread starts in the body, when every member that Watch uses has been initialised.
  Backstop(const std::atomic<int64_t>& keys, uint64_t seed) : keys_(keys), seed_(seed) {
    thread_ = std::thread([this] { Watch(); });
  }
  ~Backstop() {
    {
      // Set under the lock, so the change cannot fall between Watch's test of done_ and its wait,
      // where the wake-up would be lost. The join then keeps the members alive until the thread is
      // through with them.
      std::lock_guard<std::mutex> lock(mutex_);
      done_ = true;
    }
    wake_.notify_all();
    thread_.join();
  }
  Backstop(const Backstop&) = delete;
  Backstop& operator=(const Backstop&) = delete;

 private:
  static constexpr int kLimitSeconds = 240;
  // Wakes about every 5 seconds and compares the key count with the one it last saw. Early
  // wake-ups do no harm, because the limit is measured on the steady clock from the last change: a
  // count that stays at 1200 aborts at the first wake-up more than 240 seconds after it got there.
  // It aborts because this thread cannot unwind the one that hangs.
  void Watch() {
    std::unique_lock<std::mutex> lock(mutex_);
    int64_t seen = keys_.load();
    auto since = std::chrono::steady_clock::now();
    while (!done_) {
      wake_.wait_for(lock, std::chrono::seconds(5));
      const int64_t now = keys_.load();
      if (now != seen) {
        seen = now;
        since = std::chrono::steady_clock::now();
      } else if (!done_ && std::chrono::steady_clock::now() - since > std::chrono::seconds(kLimitSeconds)) {
        std::fprintf(stderr, "soak: no key asked for in %d s after key %lld: the program hangs (seed %llu)\n",
                     kLimitSeconds, static_cast<long long>(now), static_cast<unsigned long long>(seed_));
        std::abort();
      }
    }
  }
  const std::atomic<int64_t>& keys_;
  uint64_t seed_;
  std::mutex mutex_;
  std::condition_variable wake_;
  bool done_ = false;
  std::thread thread_;
};

// Takes off trailing blanks only; a field of nothing but blanks becomes empty, and WordsOnFile
// then drops it.
std::string Trim(std::string s) {
  while (!s.empty() && s.back() == ' ') s.pop_back();
  return s;
}

// Names on file in the demo data, for the soak's typing: payees, spending
// accounts, bank account numbers.
std::vector<std::string> WordsOnFile(const BookReading& book) {
  std::vector<std::string> words;
  // Cuts one field out of every record of a file by its declared offset and width. A file missing
  // from the reading adds no words, and repeated values are kept.
  auto field = [&](const char* file, const FileDecl& decl, int index) {
    auto it = book.records.find(file);
    if (it == book.records.end()) return;
    const auto& f = decl.fields[static_cast<size_t>(index)];
    for (const std::string& r : it->second) {
      std::string w = Trim(r.substr(f.offset, f.width));
      if (!w.empty()) words.push_back(w);
    }
  };
  field("ZEPHPAY.DAT", kZephPay, 1);
  field("ZEPHACNT.DAT", kZephAcnt, 1);
  field("ZEPHSYS.DAT", kZephSys, 0);
  field("ZEPHSYS.DAT", kZephSys, 0);  // bank accounts twice: every procedure asks for one
  for (const char* w : {"Deposit", "Prior Balance", "New Payee", "Savings", "3003-77", "Second Bank", "Main St", "OH"})
    words.push_back(w);
  return words;
}

// State of one soak. The counters, readings and opening balances live across runs and are not
// reset, so an object serves for a single call of Run.
class Soak {
 public:
  explicit Soak(const SoakOptions& o) : o_(o) {}

  SoakResult Run();

 private:
  void Setup(FileSystem& base, const std::string& dir);
  void OneRun(FileSystem& base);
  void BeforeKey(int64_t n);
  std::optional<Keycode> Answer(SoakRandom& random);
  void MaybeArmFault(SoakRandom& random);
  void Ledger(const BookReading& r, bool transactions_written);
  void AfterRun(int code);
  void Fail(const std::string& what);
  std::string Screen() const;
  bool ScreenShows(const std::string& text) const;
  uint64_t ScreenHash() const;

  SoakOptions o_;
  SoakResult result_;
  FakeClock clock_;
  std::unique_ptr<WatchedFileSystem> fs_;
  std::unique_ptr<SoakKeys> keys_;
  // Atomic because the Backstop's thread reads it while the program's thread stores it; the
  // watcher touches nothing else of the soak.
  std::atomic<int64_t> keys_used_{0};
  SoakRandom faults_random_{0};

  // The run under way.
  VideoBuffer* video_ = nullptr;
  // These point at locals of OneRun and are null between runs, so they may be used only while a
  // run's devices exist.
  HeadlessDisplay* display_ = nullptr;
  FakePrinter* printer_ = nullptr;
  WindowsUp windows_;
  CriticalError last_critical_;
  bool run_reached_ = false;  // a key was asked for outside the windows
  bool ended_inside_operation_ = false;
  bool after_faulted_end_ = false;  // the last run ended by a fault or inside an operation
  bool cut_update_wrote_transactions_ = false;  // what that run wrote after its last reading

  // What the soak knows of the files.
  BookReading last_;               // the last reading while the program waited
  std::optional<BookReading> end_; // the reading after the last run that ended with 0
  // Account to balance less the sum of its transactions, in cents, as of the last reading. An
  // account not in here is accepted with whatever opening balance it shows, so clearing the map
  // makes Ledger start afresh.
  std::map<std::string, int64_t> openings_;
  int64_t last_check_ = 0;
  int runs_without_screens_ = 0;
  uint64_t last_screen_ = 0;
  int64_t last_writes_ = -1;
  int64_t idle_keys_ = 0;
  // No new fault is armed until this many keys have been used.
  int64_t fault_quiet_until_ = 0;
};

std::string Soak::Screen() const {
  std::string out;
  if (!display_) return out;
  for (const std::string& line : display_->Lines()) out += "  |" + line + "|\n";
  return out;
}

// Searches row by row, so a text that runs over the end of a row is not found.
bool Soak::ScreenShows(const std::string& text) const {
  if (!display_) return false;
  for (int row = 1; row <= VideoBuffer::kRows; ++row)
    if (display_->Bytes(row, 1, VideoBuffer::kCols).find(text) != std::string::npos) return true;
  return false;
}

// Mixes in the attributes as well as the characters, so a highlight that moves over unchanged text
// counts as a change. The cursor is not part of it. The unsigned products are meant to wrap.
uint64_t Soak::ScreenHash() const {
  uint64_t h = 1469598103934665603ull;
  for (int row = 1; row <= VideoBuffer::kRows; ++row)
    for (int col = 1; col <= VideoBuffer::kCols; ++col) {
      h = (h ^ display_->Char(row, col)) * 1099511628211ull;
      h = (h ^ display_->Attr(row, col)) * 1099511628211ull;
    }
  return h;
}

// Keeps the first failure only, since later ones may just follow from it. It returns normally, so
// callers must return themselves where going on makes no sense. It needs keys_, which is why Setup
// and the early part of Run write the failure directly.
void Soak::Fail(const std::string& what) {
  if (!result_.failure.empty()) return;
  std::ostringstream out;
  out << what << "\n  at key " << keys_->used() << " of run " << result_.runs << " (seed " << o_.seed << ", "
      << o_.keys << " keys; replay: BRAMBLE_SOAK_SEED=" << o_.seed << " BRAMBLE_SOAK_KEYS=" << o_.keys << ")\n"
      << "  the keys before: " << keys_->Recent() << "\n  the screen:\n"
      << Screen();
  result_.failure = out.str();
  keys_->Stop();
}

// Works on the bare file system, before the watched one exists, so the writes that make the demo
// data are not seen as the program's changes.
void Soak::Setup(FileSystem& base, const std::string& dir) {
  Errors errors;
  OpenFiles open_files;
  FileEngine engine(base, clock_, errors, open_files);
  std::ostringstream said;
  if (MakeDemoData(engine, dir, said) != 0) {
    result_.failure = "the demo data could not be made: " + said.str();
    return;
  }
  if (!o_.help_file.empty()) {
    std::ifstream in(o_.help_file, std::ios::binary);
    std::vector<char> bytes((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    std::unique_ptr<File> f;
    // The order matters: an empty or unreadable help file fails before anything is created, and f
    // is used only once Create has returned 0.
    if (bytes.empty() || base.Create(dir + "/TALMORE.HLP", Share::kDenyNone, &f) != 0 ||
        f->WriteAt(0, bytes.data(), bytes.size()) != 0) {
      result_.failure = "the help file " + o_.help_file + " could not be copied";
    }
  }
}

SoakResult Soak::Run() {
  // Declared before base, so it is destroyed after it: the directory goes only when the file
  // system object is gone.
  std::unique_ptr<TemporaryDirectory> tmp;
  std::unique_ptr<FileSystem> base;
  std::string dir;
  if (o_.real_disk) {
    tmp = std::make_unique<TemporaryDirectory>();
    if (tmp->path().empty()) {
      result_.failure = "no temporary directory";
      return result_;
    }
    base = std::make_unique<PosixFileSystem>();
    dir = tmp->path();
  } else {
    base = std::make_unique<FakeFileSystem>("/data");
    dir = "/data";
  }
  Setup(*base, dir);
  if (!result_.failure.empty()) return result_;
  fs_ = std::make_unique<WatchedFileSystem>(*base, dir);
  // The starting point: the first run's records are compared with this reading, and the words to
  // type are taken from it.
  last_ = ReadBook(fs_->Image(), true);
  if (!last_.check.empty() || !last_.faults.empty()) {
    result_.failure = "the demo data is not sound:\n" + last_.check;
    return result_;
  }
  // With no opening balances known yet, this call accepts those of the demo data.
  Ledger(last_, true);
  // A stream of its own, so arming faults draws no numbers from the keys' stream, while both still
  // follow from the one seed.
  faults_random_ = SoakRandom(o_.seed ^ 0x5EEDFA17ull);
  keys_ = std::make_unique<SoakKeys>(o_.seed, o_.keys, WordsOnFile(last_));
  keys_->before_key = [this](int64_t n) {
    // Stored first, so the Backstop sees the key before the reading of the files takes its time.
    keys_used_.store(n);
    BeforeKey(n);
  };
  keys_->answer = [this](SoakRandom& random) { return Answer(random); };
  // This state is static and outlasts a Program, so it is cleared before the first run and after
  // each one.
  SignalState::Reset();
  {
    // The block ends the watch, and joins its thread, as soon as the last run is over.
    Backstop backstop(keys_used_, o_.seed);
    while (!keys_->exhausted()) OneRun(*base);
  }
  SignalState::Reset();
  result_.keys = keys_->used();
  return result_;
}

// Builds the devices and the program anew, as a new process would. What carries over is the files,
// the clock, and a full disk or an armed write fault in fs_.
void Soak::OneRun(FileSystem&) {
  ++result_.runs;
  // Between two runs the user may have made room on a full disk.
  if (fs_->disk_full() && faults_random_.Chance(500)) fs_->SetDiskFull(false);
  VideoBuffer video;
  HeadlessDisplay display(video);
  Speaker speaker(clock_, nullptr);
  FakePrinter printer;
  video_ = &video;
  display_ = &display;
  printer_ = &printer;
  windows_ = WindowsUp{};
  run_reached_ = false;
  ended_inside_operation_ = false;
  int code = 0;
  {
    // Program and ProgramEnds live in this inner block, so their destructors have run before
    // AfterRun reads the files.
    Program p(Devices{*fs_, clock_, video, display, *keys_, speaker, "", "", &printer}, RunOptions());
    ProgramEnds ends(p, {nullptr, [this](int exit_code) {
                           // Must be read before the throw: unwinding through the handlers takes
                           // the window counts back to zero.
                           ended_inside_operation_ = windows_.inside_operation();
                           throw RunEnded{exit_code};
                         }});
    // These forward to the windows of ProgramEnds, so the program still shows its real ones; only
    // the counting is added.
    CountedCritical critical(ends.critical_window(), windows_, last_critical_);
    CountedStop stop(ends.stop_window(), windows_);
    CountedHalt halt(ends.halt_sequence(), windows_, result_.halts);
    p.errors.set_critical_handler(&critical);
    p.errors.set_stop_handler(&stop);
    p.errors.set_halt_handler(&halt);
    try {
      code = ends.Run();
    } catch (const RunEnded& e) {
      code = e.code;
    }
  }
  keys_->DropTypedAhead();
  SignalState::Reset();
  // Called while the display still exists, because Fail prints the last screen.
  AfterRun(code);
  display_ = nullptr;
  video_ = nullptr;
  printer_ = nullptr;
}

void Soak::AfterRun(int code) {
  ++result_.exit_codes[code];
  if (!run_reached_) {
    // Only starts in a row count; one run that reaches a screen sets this back to zero. With
    // faults, a single start may well end early.
    if (++runs_without_screens_ > 25) Fail("25 starts in a row never reached the program's screens");
  } else {
    runs_without_screens_ = 0;
  }
  if (!o_.faults && code != 0) {
    Fail("the run ended with exit code " + std::to_string(code));
    return;
  }
  if (!result_.failure.empty()) return;
  // The changes since the last reading between two actions, that is, what the end itself or a cut
  // operation wrote.
  cut_update_wrote_transactions_ = fs_->TakeChanged().count("ZEPHTRAN.DAT") > 0;
  BookReading r = ReadBook(fs_->Image(), true);
  ++result_.readings;
  ++result_.checks;
  // Cleared first, so that after a faulted end the next start is not compared with an older
  // reading.
  end_.reset();
  // A run that ends from inside an operation counts as faulted even with code 0.
  after_faulted_end_ = code != 0 || ended_inside_operation_;
  if (after_faulted_end_) return;  // the next start must mend it
  if (r.update_left) {
    Fail("an end with exit code 0 left an update's journal");
  } else if (!r.check.empty()) {
    Fail("after an end with exit code 0 the files fail the check:\n" + r.check);
  } else if (r.records != last_.records) {
    Fail("the end lost or added records: " + RecordChanges(last_, r));
  } else {
    end_ = std::move(r);
  }
}

// Runs before each key is handed out: first the trace, then the hang test, which goes on inside
// windows too, and only outside them the reading of the files.
void Soak::BeforeKey(int64_t n) {
  if (o_.trace_from >= 0 && n >= o_.trace_from) {
    std::printf("--- after key %lld (%s)%s\n%s", static_cast<long long>(n), keys_->Last().c_str(),
                windows_.any() ? " [run window]" : "", Screen().c_str());
  }
  // A hang is keys that change nothing, screen or files.
  const uint64_t screen = ScreenHash();
  const int64_t writes = fs_->writes();
  // The device-error window is exempt, as some keys there only make it beep. With stuck_keys at
  // 4000, the 4001st idle key in a row fails.
  if (screen == last_screen_ && writes == last_writes_ && !windows_.critical) {
    if (++idle_keys_ > o_.stuck_keys) {
      Fail(std::to_string(o_.stuck_keys) + " keys changed neither the screen nor the files: the program hangs");
      return;
    }
  } else {
    idle_keys_ = 0;
  }
  last_screen_ = screen;
  last_writes_ = writes;
  if (windows_.any()) return;  // inside an operation, or its stop: not between two actions

  const bool first = !run_reached_;
  run_reached_ = true;
  // Taken only after the test for windows, so what was written while one was up is still in the
  // set at the next key outside.
  const std::set<std::string> changed = fs_->TakeChanged();
  bool data = false;
  for (const std::string& f : changed)
    if (f.rfind("ZEPH", 0) == 0) data = true;
  // With the last check at key 1200 and check_every at 400, the next one comes at key 1600, or at
  // the first key after it that is outside the windows.
  const bool check = first || n - last_check_ >= o_.check_every;
  if (data || check || first) {
    BookReading r = ReadBook(fs_->Image(), check);
    ++result_.readings;
    if (check) {
      ++result_.checks;
      last_check_ = n;
    }
    if (r.update_left) {
      Fail("the journal of an update is left while the program waits for a key");
      return;
    }
    if (!r.check.empty()) {
      Fail("the files fail the check:\n" + r.check);
      return;
    }
    if (!r.faults.empty()) {
      std::string all;
      for (const std::string& f : r.faults) all += "\n  " + f;
      Fail("stored values are wrong:" + all);
      return;
    }
    // end_ is set only by an end without fault, and it is compared only at the first key of the
    // next run, before the program has acted on any key outside its windows.
    if (first && end_ && r.records != end_->records) {
      Fail("the start changed the records of a sound end: " + RecordChanges(*end_, r));
      return;
    }
    const bool transactions = changed.count("ZEPHTRAN.DAT") > 0;
    if (transactions) ++result_.saves;
    // After a fault the start either undid the update under way or found
    // it done: when it wrote no transaction (the bank-account form's), a
    // bank account's new balance may have stayed.
    if (first && after_faulted_end_ && !cut_update_wrote_transactions_) openings_.clear();
    // Must come before r is moved into last_.
    Ledger(r, transactions);
    last_ = std::move(r);
  }
  // Armed last, so a fault can only hit writes made after this reading was found good.
  if (o_.faults) MaybeArmFault(faults_random_);
}

// Balance less transactions must stay the same from reading to reading. With a balance of 150000
// and transactions of 50000 the opening is 100000; a deposit of 2500 makes them 152500 and 52500,
// still 100000. Had only the balance been written, the opening would come out as 102500 and be
// caught. The map is built anew each time, so accounts that are gone drop out and new ones are
// taken as they are.
void Soak::Ledger(const BookReading& r, bool transactions_written) {
  std::map<std::string, int64_t> next;
  for (const auto& [account, t] : r.accounts) {
    const int64_t opening = t.balance_cents - t.sum_cents;
    next[account] = opening;
    auto it = openings_.find(account);
    if (it == openings_.end() || it->second == opening) continue;
    // A changed opening is allowed only when both hold: no transaction was written, and the
    // bank-account list is on the screen.
    if (transactions_written || !ScreenShows("Bank Accounts")) {
      char buf[256];
      std::snprintf(buf, sizeof buf,
                    "bank account \"%s\": the balance %lld cents is not its opening balance %lld plus its %d "
                    "transactions (%lld)",
                    account.c_str(), static_cast<long long>(t.balance_cents), static_cast<long long>(it->second),
                    t.transactions, static_cast<long long>(t.sum_cents));
      Fail(buf);
      return;
    }
    ++result_.opening_changes;  // the bank-account form saved a new balance
  }
  openings_ = std::move(next);
}

std::optional<Keycode> Soak::Answer(SoakRandom& random) {
  if (!windows_.critical) return std::nullopt;
  const uint32_t pick = random.Below(100);
  if (pick < 8) return std::nullopt;  // some other key: the window beeps
  // Counted after the stray keys are sorted out, so only real answers are in the total.
  ++result_.device_errors;
  if (last_critical_.device == CriticalDevice::kDisk) {
    if (pick < 70) {
      // The user makes room on the disk before Retry, now and then.
      if (fs_->disk_full() && random.Chance(450)) fs_->SetDiskFull(false);
      return random.Chance(500) ? Keycode{'r'} : Keycode{'R'};
    }
    return Keycode{'A'};
  }
  if (pick < 50) return Keycode{'R'};
  if (pick < 85) return Keycode{'I'};
  return Keycode{'a'};
}

void Soak::MaybeArmFault(SoakRandom& random) {
  if (keys_->used() < fault_quiet_until_) return;
  if (!random.Chance(12)) return;
  ++result_.faults;
  // Spaces the faults out: at key 1000 with a draw of 120, nothing more is armed before key 1170.
  fault_quiet_until_ = keys_->used() + 50 + random.Below(200);
  const uint32_t kind = random.Below(100);
  // The fault waits for the k-th write from now, so it can strike at different points of an
  // update. The total above therefore counts faults armed, whether or not they ever strike.
  const int64_t k = 1 + random.Below(60);
  if (kind < 45) {
    fs_->FailNthWrite(k, WatchedFileSystem::Fault::kDiskFull);
  } else if (kind < 60) {
    fs_->FailNthWrite(k, WatchedFileSystem::Fault::kIoError);
  } else if (kind < 85) {
    // Unlike the single failures above, this leaves the disk full until Answer or OneRun makes
    // room. The plain pointer stays good across runs, as fs_ is set once and kept as long as the
    // Soak.
    WatchedFileSystem* fs = fs_.get();
    fs_->AtNthWrite(k, [fs] { fs->SetDiskFull(true); });
  } else if (printer_) {
    // Set on this run's printer only, so it is gone when the run ends.
    printer_->FailWrites(1 + static_cast<int>(random.Below(3)), random.Chance(500) ? ENOSPC : EIO);
  }
}

}  // namespace

// Faults and halts are mentioned only when there were some, which keeps the line short for a soak
// without them.
std::string SoakResult::Summary() const {
  std::ostringstream out;
  out << keys << " keys, " << runs << " runs (exit codes:";
  for (const auto& [code, n] : exit_codes) out << " " << code << " x" << n;
  out << "), " << readings << " readings of the files, " << checks << " integrity checks, " << saves
      << " with a transaction written, " << opening_changes << " opening balances changed";
  if (faults > 0 || device_errors > 0) out << ", " << faults << " faults armed, " << device_errors << " device-error answers";
  if (!halts.empty()) {
    out << "; halts:";
    for (const auto& [what, n] : halts) out << " [" << what << "] x" << n;
  }
  return out.str();
}

// A new Soak for each call, so nothing carries over from one soak to another.
SoakResult RunSoak(const SoakOptions& options) {
  Soak soak(options);
  return soak.Run();
}

}  // namespace bramble
