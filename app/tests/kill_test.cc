// Every way out, the hard way: the whole program on a user's journey
// (journey.h), run in a child process on real files, is killed with
// SIGKILL before each of its writes in turn: during the first start's
// creation of the files, inside the saves of the forms and of the entry
// form, during a report into a file, the cancelling of checks and the
// deletion of old transactions. The next start must then find every file sound, no
// update half done, and exactly the records the program had before the
// interrupted action (or the commit before it, where an action commits
// more than once) or exactly those after it; and it must come up on the
// main menu. The child stops itself at the write and says so through
// a pipe, so that no trial depends on timing.

#include <poll.h>
#include <signal.h>
#include <stdlib.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdio>
#include <filesystem>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "app/tests/journey.h"
#include "app/tests/soak_book.h"
#include "app/tests/soak_files.h"
#include "errorstate/errors.h"
#include "errorstate/open_files.h"
#include "fileengine/file_engine.h"
#include "platform/clock.h"
#include "platform/posix_file_system.h"
#include "tools/settings_file.h"

namespace bramble {
namespace {

using Records = std::map<std::string, std::vector<std::string>>;

// Records without the files that hold none, so that a file not yet made
// and an empty one compare equal.
Records Held(const Records& r) {
  Records out;
  for (const auto& [file, records] : r)
    if (!records.empty()) out[file] = records;
  return out;
}

// The process works in the directory while the object lives.
class InDirectory {
 public:
  explicit InDirectory(const std::string& dir) {
    char cwd[4096];
    if (getcwd(cwd, sizeof cwd) != nullptr) old_ = cwd;
    ok_ = chdir(dir.c_str()) == 0;
  }
  ~InDirectory() {
    if (!old_.empty() && chdir(old_.c_str()) != 0) std::perror("chdir back");
  }
  InDirectory(const InDirectory&) = delete;
  InDirectory& operator=(const InDirectory&) = delete;
  bool ok() const { return ok_; }

 private:
  std::string old_;
  bool ok_ = false;
};

std::string NewDirectory(const std::string& name) {
  std::string dir = ::testing::TempDir() + "bramble-" + name + "-XXXXXX";
  if (mkdtemp(dir.data()) == nullptr) return "";
  return dir;
}

// A directory with the settings file only, as `bramblestock-db settings` makes it.
bool WriteSettingsOnly(const std::string& dir) {
  PosixFileSystem fs;
  FakeClock clock;
  Errors errors;
  OpenFiles open_files;
  FileEngine engine(fs, clock, errors, open_files);
  return WriteSettings(engine, dir, "Kill Trials", false) == 0;
}

// The records the program held each time it waited for a key, with the
// number of writes made by then: a trial that stopped before write w
// must find the records of the last wait before it or of the first after.
struct Wait {
  int64_t writes;
  Records records;
};

class KillTest : public ::testing::Test {
 protected:
  void TearDown() override {
    std::error_code ignored;
    for (const std::string& d : made_) std::filesystem::remove_all(d, ignored);
  }
  std::string Directory(const std::string& name) {
    std::string d = NewDirectory(name);
    if (!d.empty()) made_.push_back(d);
    return d;
  }

  // The journey once, uninterrupted, in this process.
  std::vector<Wait> DryRun(int64_t* writes) {
    const std::string dir = Directory("journey");
    EXPECT_TRUE(WriteSettingsOnly(dir));
    InDirectory in(dir);
    PosixFileSystem base;
    WatchedFileSystem fs(base, dir);
    std::vector<Wait> waits = {{0, {}}};
    auto take = [&] {
      const BookReading r = ReadBook(fs.Image(), false);
      EXPECT_FALSE(r.update_left);
      waits.push_back({fs.writes(), Held(r.records)});
    };
    // An action that commits more than one update (the deletion of old
    // transactions: the deletions, then the inactive payees and spending
    // accounts) leaves a whole state at each commit, when the journal goes.
    fs.after_delete = [&](const std::string& path) {
      if (std::filesystem::path(path).filename() == "ZEPHTEMP") take();
    };
    const JourneyRun run = RunJourney(fs, Journey(), [&](int64_t) {
      if (!fs.TakeChanged().empty()) take();
    });
    EXPECT_EQ(run.failure, "");
    EXPECT_EQ(run.exit_code, 0);
    *writes = fs.writes();
    return waits;
  }

  // The child stopped before write w and killed; true when it stopped
  // there (and did not end by itself first).
  bool KilledAt(const std::string& dir, int64_t w, std::string* said) {
    int note[2];
    if (pipe(note) != 0) return false;
    const pid_t child = fork();
    if (child < 0) return false;
    if (child == 0) {
      close(note[0]);
      const std::string fd = std::to_string(note[1]), at = std::to_string(w);
      execl(BRAMBLE_KILL_CHILD, BRAMBLE_KILL_CHILD, dir.c_str(), fd.c_str(), at.c_str(), nullptr);
      _exit(127);
    }
    close(note[1]);
    // The child notes its stop, or ends and closes the pipe; two minutes
    // is a bound no start comes near.
    pollfd p{note[0], POLLIN, 0};
    char c = 0;
    const bool paused = poll(&p, 1, 120000) == 1 && read(note[0], &c, 1) == 1 && c == 'p';
    kill(child, SIGKILL);
    int status = 0;
    waitpid(child, &status, 0);
    close(note[0]);
    if (!paused) *said = "the child did not stop at the write (status " + std::to_string(status) + ")";
    return paused;
  }

  std::vector<std::string> made_;
};

TEST_F(KillTest, AJourneyKilledBeforeAnyOfItsWritesStartsAgainSound) {
  int64_t total = 0;
  const std::vector<Wait> waits = DryRun(&total);
  ASSERT_GT(waits.size(), 20u);
  ASSERT_GT(total, 200);
  // Before every write of the journey in turn.
  std::printf("kill trials: before each of the journey's %lld writes, %zu waits for a key\n",
              static_cast<long long>(total), waits.size());

  int undone = 0, done = 0;
  for (int64_t w = 1; w <= total; ++w) {
    SCOPED_TRACE("killed before write " + std::to_string(w) + " of " + std::to_string(total));
    const std::string dir = Directory("kill");
    ASSERT_TRUE(WriteSettingsOnly(dir));
    std::string said;
    ASSERT_TRUE(KilledAt(dir, w, &said)) << said;

    // The next start, on its own.
    JourneyRun next;
    {
      InDirectory in(dir);
      ASSERT_TRUE(in.ok());
      PosixFileSystem fs;
      next = RunJourney(fs, {}, nullptr);
    }
    EXPECT_EQ(next.exit_code, 0);
    EXPECT_NE(next.screen.find("Enter/Change Checks and Deposits"), std::string::npos)
        << "the next start did not come up on the main menu:\n" << next.screen;
    PosixFileSystem fs;
    WatchedFileSystem look(fs, dir);
    const BookReading r = ReadBook(look.Image(), true);
    EXPECT_FALSE(r.update_left);
    EXPECT_EQ(r.check, "");
    EXPECT_TRUE(r.faults.empty()) << r.faults.front();

    // The waits just before and just after the write.
    size_t after = 0;
    while (after < waits.size() && waits[after].writes < w) ++after;
    ASSERT_GT(after, 0u);
    const Records& was = waits[after - 1].records;
    const Records now = Held(r.records);
    if (now == was) {
      ++undone;
    } else if (after < waits.size() && now == waits[after].records) {
      ++done;
    } else {
      BookReading before_it, after_it, got;
      before_it.records = was;
      got.records = now;
      ADD_FAILURE() << "the records are neither as before the action nor as after it: "
                    << RecordChanges(before_it, got);
    }
    std::error_code ignored;
    std::filesystem::remove_all(dir, ignored);
  }
  std::printf("kill trials: %d found as before the interrupted action, %d as after it\n", undone, done);
  EXPECT_GT(undone, 50);
}

}  // namespace
}  // namespace bramble
