/*
 * Runs each fixture and workload in a fresh process and brings its figures back over a pipe. In
 * the parent, Runner makes the needed fixtures, then Spawn starts this executable again and parses
 * its output. In the child, RunChild finds the entry by name, calls its function and prints one
 * result line. The two sides share only the command-line arguments, the directories below the root
 * and the format of that line, so a change to the format must be made in both Spawn and RunChild.
 */
#include "bench/bench_harness.h"

#include <dirent.h>
#include <fcntl.h>
#include <linux/perf_event.h>
#include <sys/ioctl.h>
#include <sys/syscall.h>
#include <spawn.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <sstream>

#include "bench/process_memory.h"

extern char** environ;

namespace bramble::bench {
namespace {

// Name of the file that marks a fixture directory as complete.
constexpr const char* kReadyMark = "READY";

bool Exists(const std::string& path) {
  struct stat st;
  return stat(path.c_str(), &st) == 0;
}

void MakeDir(const std::string& dir) {
  // An existing directory is accepted. Only the last path component is made, so the parent must
  // exist.
  if (mkdir(dir.c_str(), 0755) != 0 && errno != EEXIST) Die("cannot make " + dir);
}

}  // namespace

double ResidentMb() { return static_cast<double>(bench::ResidentKiB()) / 1024.0; }

InstructionCounter::InstructionCounter() {
  perf_event_attr attr;
  std::memset(&attr, 0, sizeof attr);
  attr.size = sizeof attr;
  attr.type = PERF_TYPE_HARDWARE;
  attr.config = PERF_COUNT_HW_INSTRUCTIONS;
  attr.exclude_kernel = 1;
  attr.exclude_hv = 1;
  // Pid 0 with cpu -1 follows the calling thread on whichever CPU it runs. The zeroed attr leaves
  // the counter enabled, so counting begins here. On failure fd_ is -1 and Read returns 0.
  fd_ = static_cast<int>(syscall(SYS_perf_event_open, &attr, 0, -1, -1, 0));
}

InstructionCounter::~InstructionCounter() {
  if (fd_ >= 0) close(fd_);
}

uint64_t InstructionCounter::Read() const {
  uint64_t n = 0;
  if (fd_ < 0 || read(fd_, &n, sizeof n) != static_cast<ssize_t>(sizeof n)) return 0;
  return n;
}

void Die(const std::string& what) {
  std::fprintf(stderr, "bench: %s\n", what.c_str());
  // In a child, this nonzero exit code is what makes Spawn report the run as failed.
  std::exit(2);
}

// The result points into the vector and is valid only until the vector is changed; the first of
// several equal names wins.
const Workload* Suite::FindWorkload(const std::string& name) const {
  for (const Workload& w : workloads)
    if (w.name == name) return &w;
  return nullptr;
}

const Goal* FindGoal(const Suite& suite, const std::string& comparison) {
  for (const Goal& g : suite.goals)
    if (g.comparison == comparison) return &g;
  return nullptr;
}

const Fixture* Suite::FindFixture(const std::string& name) const {
  for (const Fixture& f : fixtures)
    if (f.name == name) return &f;
  return nullptr;
}

std::string FixtureDir(const std::string& root, const std::string& name) { return root + "/fixture-" + name; }

void CopyFiles(const std::string& from, const std::string& to) {
  DIR* d = opendir(from.c_str());
  if (!d) Die("cannot read " + from);
  std::vector<char> buf(1 << 20);
  while (dirent* e = readdir(d)) {
    std::string src = from + "/" + e->d_name;
    struct stat st;
    // Skips subdirectories, and the ready mark too, so that a copy into a new fixture does not
    // look complete before it is. stat follows links, so a link to a regular file is copied as its
    // contents.
    if (stat(src.c_str(), &st) != 0 || !S_ISREG(st.st_mode) || std::strcmp(e->d_name, kReadyMark) == 0) continue;
    int in = open(src.c_str(), O_RDONLY);
    int out = open((to + "/" + e->d_name).c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
    if (in < 0 || out < 0) Die("cannot copy " + src);
    for (;;) {
      ssize_t n = read(in, buf.data(), buf.size());
      if (n < 0) Die("cannot read " + src);
      if (n == 0) break;
      // A short write counts as a failure and is not continued.
      if (write(out, buf.data(), static_cast<size_t>(n)) != n) Die("cannot write a copy of " + src);
    }
    close(in);
    close(out);
  }
  closedir(d);
}

void RemoveTree(const std::string& dir) {
  DIR* d = opendir(dir.c_str());
  // A missing directory is no error: callers clear a path before they know whether it exists.
  if (!d) return;
  while (dirent* e = readdir(d)) {
    if (std::strcmp(e->d_name, ".") == 0 || std::strcmp(e->d_name, "..") == 0) continue;
    std::string p = dir + "/" + e->d_name;
    struct stat st;
    // lstat does not follow links, so a link to a directory is unlinked and its target is left
    // alone.
    if (lstat(p.c_str(), &st) == 0 && S_ISDIR(st.st_mode)) RemoveTree(p);
    else unlink(p.c_str());
  }
  closedir(d);
  rmdir(dir.c_str());
}

Runner::Runner(const Suite& suite, std::string self_exe, std::string root)
    : suite_(suite), self_(std::move(self_exe)), root_(std::move(root)) {}

bool Runner::EnsureFixture(const std::string& name) {
  if (made_[name]) return true;
  const Fixture* f = suite_.FindFixture(name);
  if (!f) Die("no fixture " + name);
  // Needed fixtures come first because the child reads their directories. The needs must not form
  // a cycle, since made_ is set only at the end.
  for (const std::string& n : f->needs)
    if (!EnsureFixture(n)) return false;
  const std::string dir = FixtureDir(root_, name);
  if (!Exists(dir + "/" + kReadyMark)) {
    // Without the mark, the directory may hold the remains of an interrupted attempt, so it is
    // rebuilt from empty.
    RemoveTree(dir);
    MakeDir(dir);
    std::fprintf(stderr, "making fixture %s ...\n", name.c_str());
    RunResult r = Spawn("fixture", name, dir);
    if (!r.ok) return false;
    // Written only after the child has succeeded; later benchmark runs on the same root then reuse
    // the fixture.
    std::ofstream(dir + "/" + kReadyMark) << "ok\n";
  }
  made_[name] = true;
  return true;
}

bool Runner::PrepareFixtures(const Workload& w) {
  for (const std::string& f : w.fixtures)
    if (!EnsureFixture(f)) return false;
  return true;
}

RunResult Runner::Run(const Workload& w) {
  if (!PrepareFixtures(w)) return {};
  const std::string dir = root_ + "/run-" + std::to_string(++runs_);
  RemoveTree(dir);
  MakeDir(dir);
  RunResult r = Spawn("run", w.name, dir);
  RemoveTree(dir);
  return r;
}

RunResult Runner::Spawn(const std::string& kind, const std::string& name, const std::string& dir) {
  int fds[2];
  if (pipe(fds) != 0) Die("pipe");
  posix_spawn_file_actions_t actions;
  posix_spawn_file_actions_init(&actions);
  // The child's standard output goes into the pipe, while its standard error stays the parent's.
  posix_spawn_file_actions_adddup2(&actions, fds[1], 1);
  posix_spawn_file_actions_addclose(&actions, fds[0]);
  std::vector<std::string> args = {self_, "--child=" + kind, "--name=" + name, "--root=" + root_, "--dir=" + dir};
  std::vector<char*> argv;
  // These pointers refer to the strings in args, which must stay unchanged until the child has
  // been started.
  for (std::string& a : args) argv.push_back(a.data());
  argv.push_back(nullptr);
  pid_t pid = 0;
  if (posix_spawn(&pid, self_.c_str(), &actions, nullptr, argv.data(), environ) != 0) Die("cannot start " + self_);
  posix_spawn_file_actions_destroy(&actions);
  // The parent has to give up its write end, or the read loop below would never see the end of the
  // output.
  close(fds[1]);
  std::string out;
  char buf[4096];
  for (ssize_t n; (n = read(fds[0], buf, sizeof buf)) > 0;) out.append(buf, static_cast<size_t>(n));
  close(fds[0]);
  int status = 0;
  // Waiting comes after reading to the end: a child blocked on a full pipe would never exit.
  waitpid(pid, &status, 0);
  RunResult r;
  if (!WIFEXITED(status) || WEXITSTATUS(status) != 0) {
    std::fprintf(stderr, "bench: %s %s failed (status %d)\n", kind.c_str(), name.c_str(), status);
    return r;
  }
  // Result line: seconds ops peak_kb [name=value ...]
  std::istringstream in(out);
  long peak_kb = 0;
  in >> r.m.seconds >> r.m.ops >> peak_kb;
  // For example, "0.25 1000 20480 start_MB=12.5" gives 0.25 s, 1000 operations, a peak of 20 MB
  // and one figure. Items without '=' are ignored.
  for (std::string item; in >> item;) {
    auto eq = item.find('=');
    if (eq != std::string::npos) r.m.figures[item.substr(0, eq)] = std::strtod(item.c_str() + eq + 1, nullptr);
  }
  r.peak_rss_mb = static_cast<double>(peak_kb) / 1024.0;
  r.ok = !in.bad();
  return r;
}

int RunChild(const Suite& suite, const std::string& kind, const std::string& name, const std::string& root,
             const std::string& dir) {
  RunContext ctx;
  ctx.work_dir = dir;
  if (chdir(dir.c_str()) != 0) Die("cannot enter " + dir);
  Measurement m;
  if (kind == "fixture") {
    const Fixture* f = suite.FindFixture(name);
    if (!f) Die("no fixture " + name);
    // Only declared needs are entered, so asking the context for another fixture throws.
    for (const std::string& n : f->needs) ctx.fixtures[n] = FixtureDir(root, n);
    f->make(ctx);
  } else {
    const Workload* w = suite.FindWorkload(name);
    if (!w) Die("no workload " + name);
    for (const std::string& n : w->fixtures) ctx.fixtures[n] = FixtureDir(root, n);
    m = w->run(ctx);
  }
  // The parent parses standard output from its first byte, so fixtures and workloads must print
  // nothing there themselves. Figure names must contain neither spaces nor '='. A fixture reports
  // zero seconds and operations.
  std::printf("%.9f %llu %ld", m.seconds, static_cast<unsigned long long>(m.ops), bench::PeakKiB());
  for (const auto& [k, v] : m.figures) std::printf(" %s=%.9g", k.c_str(), v);
  std::printf("\n");
  std::fflush(stdout);
  return 0;
}

}  // namespace bramble::bench
