#ifndef BRAMBLE_BENCH_BENCH_HARNESS_H_
#define BRAMBLE_BENCH_BENCH_HARNESS_H_

// The benchmarks' harness. Every measured run happens in a child process
// of its own (this executable started again with --child=NAME), so that
// its peak memory (VmHWM of the fresh process) belongs to that run alone
// and one run's caches never help the next. A run works in an empty
// directory of its own under the benchmark root; fixtures (files of
// generated transactions) are made once per root by their own child runs
// and copied by the runs that change them.

#include <chrono>
#include <cstdint>
#include <functional>
#include <map>
#include <string>
#include <vector>

namespace bramble::bench {

// What a run reports back: the measured seconds, the operations done in
// them, and named figures (syncs per operation ...).
struct Measurement {
  double seconds = 0;
  uint64_t ops = 0;
  std::map<std::string, double> figures;
};

// What a run finds when it starts: its own empty directory (also the
// current directory) and the fixture directories it asked for.
struct RunContext {
  std::string work_dir;
  std::map<std::string, std::string> fixtures;  // name -> directory
  const std::string& Fixture(const std::string& name) const { return fixtures.at(name); }
};

struct Workload {
  std::string name;          // e.g. "a_add/engine"
  std::string comparison;    // rows with the same comparison are set side by side
  std::string side;          // "engine", "sqlite" or "floor"
  std::string unit;          // what ops counts ("add", "get", "page" ...)
  std::vector<std::string> fixtures;
  std::function<Measurement(const RunContext&)> run;
};

struct Fixture {
  std::string name;
  std::vector<std::string> needs;  // fixtures this one is made from
  std::function<void(const RunContext&)> make;  // fills ctx.work_dir
};

// What a comparison is meant to show: the engine against every other side
// (ratio of their times per op; `strict`: faster, else at least as fast),
// or, with limit_figure, one of the engine's figures in ms under limit_ms.
struct Goal {
  std::string comparison;
  const char* text;
  bool strict = false;
  const char* limit_figure = nullptr;
  double limit_ms = 0;
};

struct Suite {
  std::vector<Workload> workloads;
  std::vector<Fixture> fixtures;
  std::vector<Goal> goals;
  const Workload* FindWorkload(const std::string& name) const;
  const Fixture* FindFixture(const std::string& name) const;
};

const Goal* FindGoal(const Suite& suite, const std::string& comparison);

// The result of one child run as the parent sees it.
struct RunResult {
  bool ok = false;
  Measurement m;
  double peak_rss_mb = 0;  // VmHWM of the child
};

// Parent side: runs workloads and fixtures in child processes below root.
class Runner {
 public:
  Runner(const Suite& suite, std::string self_exe, std::string root);
  // Makes the fixtures the workload needs (once); false when one fails.
  bool PrepareFixtures(const Workload& w);
  // Makes the fixtures the workload needs (once), then runs it.
  RunResult Run(const Workload& w);
  const std::string& root() const { return root_; }

 private:
  bool EnsureFixture(const std::string& name);
  RunResult Spawn(const std::string& kind, const std::string& name, const std::string& dir);

  const Suite& suite_;
  std::string self_;
  std::string root_;
  std::map<std::string, bool> made_;
  int runs_ = 0;
};

// Child side: runs the named workload or fixture (kind "run" or
// "fixture") in `dir` and writes the result line to standard output.
// Returns the process exit code.
int RunChild(const Suite& suite, const std::string& kind, const std::string& name,
             const std::string& root, const std::string& dir);

// Directory of a fixture below the root.
std::string FixtureDir(const std::string& root, const std::string& name);

// Copies every regular file of `from` into `to` (which exists).
void CopyFiles(const std::string& from, const std::string& to);

// Removes a directory tree.
void RemoveTree(const std::string& dir);

// Resident memory of this process now (VmRSS), in MB.
double ResidentMb();

// The user-space instructions this thread has executed since it was made
// (perf_event_open); counts nothing where the kernel does not allow it.
class InstructionCounter {
 public:
  InstructionCounter();
  ~InstructionCounter();
  InstructionCounter(const InstructionCounter&) = delete;
  InstructionCounter& operator=(const InstructionCounter&) = delete;
  bool available() const { return fd_ >= 0; }
  uint64_t Read() const;

 private:
  int fd_ = -1;
};

// A stopwatch over the steady clock, with the instructions executed. It
// also notes the resident memory when it starts, so that a run can tell
// the memory its inputs hold apart from the peak of the measured part.
class Stopwatch {
 public:
  Stopwatch() : start_rss_mb_(ResidentMb()), start_(std::chrono::steady_clock::now()) {}
  double Seconds() const {
    return std::chrono::duration<double>(std::chrono::steady_clock::now() - start_).count();
  }
  uint64_t Instructions() const { return instructions_.Read(); }
  // The measurement of ops operations ending now, with figures start_MB
  // and (where counted) instructions.
  Measurement Done(uint64_t ops) const {
    Measurement m{Seconds(), ops, {}};
    m.figures["start_MB"] = start_rss_mb_;
    if (instructions_.available()) m.figures["instructions"] = static_cast<double>(Instructions());
    return m;
  }

 private:
  double start_rss_mb_;
  InstructionCounter instructions_;
  std::chrono::steady_clock::time_point start_;
};

// Stops the benchmark with a message (a failed setup or a wrong answer).
[[noreturn]] void Die(const std::string& what);

}  // namespace bramble::bench

#endif  // BRAMBLE_BENCH_BENCH_HARNESS_H_
