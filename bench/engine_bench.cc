// The file engine benchmarks against SQLite. Each workload runs once per
// repetition, in a child process of its own, on real files below a
// temporary directory; its figures are the measured part of that run
// (setup and checks excluded). The workloads compared with each other run
// side by side in every repetition, in an order that turns round from one
// repetition to the next, so that a noisy moment of the machine falls on
// both sides; a summary with the medians, ratios and goals follows.
//
//   engine_bench [--bench_root=DIR] [--keep_root] [--repetitions=N] [--filter=REGEX]
//
// --bench_root keeps the fixtures there (and reuses them on the next run);
// without it a fresh directory under $TMPDIR (or /tmp) is made and removed.
// --filter runs the workloads whose names match (e.g. "save|pack_1m").

#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <climits>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <map>
#include <regex>
#include <string>
#include <vector>

#include "bench/bench_harness.h"
#include "bench/suites.h"

namespace bramble::bench {
namespace {

std::string Arg(int argc, char** argv, const char* name) {
  const size_t n = std::strlen(name);
  for (int i = 1; i < argc; ++i)
    if (std::strncmp(argv[i], name, n) == 0 && argv[i][n] == '=') return argv[i] + n + 1;
  return "";
}

bool Flag(int argc, char** argv, const char* name) {
  for (int i = 1; i < argc; ++i)
    if (std::strcmp(argv[i], name) == 0) return true;
  return false;
}

std::string SelfPath() {
  char buf[PATH_MAX];
  ssize_t n = readlink("/proc/self/exe", buf, sizeof buf - 1);
  if (n <= 0) Die("cannot find this executable");
  buf[n] = 0;
  return buf;
}

std::string PerOp(double seconds) {
  char buf[32];
  if (seconds >= 1e-3) std::snprintf(buf, sizeof buf, "%.3f ms", seconds * 1e3);
  else std::snprintf(buf, sizeof buf, "%.2f us", seconds * 1e6);
  return buf;
}

double PerOpOf(const RunResult& r) { return r.m.seconds / static_cast<double>(r.m.ops ? r.m.ops : 1); }

std::string Notes(const RunResult& r) {
  std::string notes;
  for (const auto& [k, v] : r.m.figures) {
    if (k == "checksum" || k == "rows" || k == "instructions") continue;
    char buf[64];
    std::snprintf(buf, sizeof buf, "%s%s %.4g", notes.empty() ? "" : ", ", k.c_str(), v);
    notes += buf;
  }
  return notes;
}

std::string InstructionsPerOp(const RunResult& r) {
  auto it = r.m.figures.find("instructions");
  if (it == r.m.figures.end()) return "-";
  char buf[32];
  std::snprintf(buf, sizeof buf, "%.0f", it->second / static_cast<double>(r.m.ops ? r.m.ops : 1));
  return buf;
}

// The run with the median time among the repetitions of a workload.
const RunResult* Median(const std::vector<RunResult>& runs) {
  std::vector<const RunResult*> ok;
  for (const RunResult& r : runs)
    if (r.ok) ok.push_back(&r);
  if (ok.empty()) return nullptr;
  std::sort(ok.begin(), ok.end(), [](const RunResult* a, const RunResult* b) { return a->m.seconds < b->m.seconds; });
  return ok[(ok.size() - 1) / 2];
}

// The comparisons in the order they run, each with the workloads that
// belong to it.
std::vector<std::pair<std::string, std::vector<const Workload*>>> Groups(const Suite& suite, const std::regex& filter) {
  std::vector<std::pair<std::string, std::vector<const Workload*>>> groups;
  for (const Workload& w : suite.workloads) {
    if (!std::regex_search(w.name, filter)) continue;
    auto it = std::find_if(groups.begin(), groups.end(), [&](const auto& g) { return g.first == w.comparison; });
    if (it == groups.end()) {
      groups.push_back({w.comparison, {}});
      it = groups.end() - 1;
    }
    it->second.push_back(&w);
  }
  return groups;
}

void PrintSummary(const Suite& suite, const std::vector<std::pair<std::string, std::vector<const Workload*>>>& groups,
                  const std::map<std::string, std::vector<RunResult>>& results) {
  std::printf("\nMedian run of each workload (peak RSS: VmHWM of its process; start_MB: resident at the\n"
              "start of the measured part, mostly the generated inputs; instructions: user space, per op).\n");
  std::printf("\n| comparison | side | total | per op | instructions per op | peak RSS | notes |\n"
              "|---|---|---|---|---|---|---|\n");
  for (const auto& [comparison, members] : groups) {
    std::map<std::string, const RunResult*> by_side;
    for (const Workload* w : members) {
      auto it = results.find(w->name);
      if (it == results.end() || !Median(it->second)) continue;
      const RunResult& r = *Median(it->second);
      by_side[w->side] = &r;
      std::printf("| %s | %s | %.3f s | %s / %s | %s | %.1f MB | %s |\n", comparison.c_str(), w->side.c_str(),
                  r.m.seconds, PerOp(PerOpOf(r)).c_str(), w->unit.c_str(), InstructionsPerOp(r).c_str(),
                  r.peak_rss_mb, Notes(r).c_str());
    }
    const Goal* goal = FindGoal(suite, comparison);
    if (!goal || !by_side.count("engine")) continue;
    const RunResult& engine = *by_side["engine"];
    if (goal->limit_figure) {
      auto f = engine.m.figures.find(goal->limit_figure);
      const double value = f == engine.m.figures.end() ? PerOpOf(engine) * 1e3 : f->second;
      std::printf("| %s | goal: %s | %s %.3f ms | | | | %s |\n", comparison.c_str(), goal->text,
                  goal->limit_figure ? goal->limit_figure : "per op", value,
                  value < goal->limit_ms ? "met" : "NOT met");
      continue;
    }
    for (const auto& [side, r] : by_side) {
      if (side == "engine" || side == "floor") continue;
      const double ratio = PerOpOf(*r) / PerOpOf(engine);
      const bool met = goal->strict ? ratio > 1.0 : ratio >= 1.0;
      std::printf("| %s | goal: %s (%s) | %s/engine time %.2f | | | | %s |\n", comparison.c_str(), goal->text,
                  side.c_str(), side.c_str(), ratio, met ? "met" : "NOT met");
      if (engine.m.figures.count("total_s") && r->m.figures.count("total_s"))
        std::printf("| %s | with the deletions (%s) | %s/engine time %.2f | | | | |\n", comparison.c_str(),
                    side.c_str(), side.c_str(), r->m.figures.at("total_s") / engine.m.figures.at("total_s"));
    }
  }
}

int Main(int argc, char** argv) {
  Suite suite;
  AddFixtures(suite);
  AddRecordWorkloads(suite);
  AddMaintenanceWorkloads(suite);
  AddStartupWorkloads(suite);
  AddCheckWorkloads(suite);
  AddRegisterWorkloads(suite);
  AddPurgeWorkloads(suite);
  AddExchangeWorkloads(suite);

  if (std::string kind = Arg(argc, argv, "--child"); !kind.empty())
    return RunChild(suite, kind, Arg(argc, argv, "--name"), Arg(argc, argv, "--root"), Arg(argc, argv, "--dir"));

  std::string root = Arg(argc, argv, "--bench_root");
  const bool keep = !root.empty() || Flag(argc, argv, "--keep_root");
  std::string reps_arg = Arg(argc, argv, "--repetitions");
  const int repetitions = std::max(1, reps_arg.empty() ? 3 : std::atoi(reps_arg.c_str()));
  const std::string filter_arg = Arg(argc, argv, "--filter");
  const std::regex filter(filter_arg.empty() ? "." : filter_arg);
  if (root.empty()) {
    const char* tmp = std::getenv("TMPDIR");
    std::string pattern = std::string(tmp && *tmp ? tmp : "/tmp") + "/bramble-bench-XXXXXX";
    if (!mkdtemp(pattern.data())) Die("cannot make a temporary directory");
    root = pattern;
  } else if (access(root.c_str(), F_OK) != 0 && mkdir(root.c_str(), 0755) != 0) {
    Die("cannot make " + root);
  }

  Runner runner(suite, SelfPath(), root);
  const auto groups = Groups(suite, filter);
  // Every fixture first, so that none is made between two measured runs.
  for (const auto& [comparison, members] : groups)
    for (const Workload* w : members)
      if (!runner.PrepareFixtures(*w)) Die("a fixture of " + w->name + " could not be made");

  std::map<std::string, std::vector<RunResult>> results;
  for (int rep = 0; rep < repetitions; ++rep) {
    for (const auto& [comparison, members] : groups) {
      for (size_t i = 0; i < members.size(); ++i) {
        const Workload& w = *members[(i + static_cast<size_t>(rep)) % members.size()];
        RunResult r = runner.Run(w);
        if (!r.ok) Die(w.name + ": the run failed");
        std::printf("[%d/%d] %-24s %9.3f ms  %12s / %-7s  instr/op %10s  %6.1f MB  %s\n", rep + 1, repetitions,
                    w.name.c_str(), r.m.seconds * 1e3, PerOp(PerOpOf(r)).c_str(), w.unit.c_str(),
                    InstructionsPerOp(r).c_str(), r.peak_rss_mb, Notes(r).c_str());
        std::fflush(stdout);
        results[w.name].push_back(r);
      }
    }
  }
  PrintSummary(suite, groups, results);
  std::printf("\nfiles in %s%s\n", root.c_str(), keep ? " (kept)" : " (removed)");
  if (!keep) RemoveTree(root);
  return 0;
}

}  // namespace
}  // namespace bramble::bench

int main(int argc, char** argv) { return bramble::bench::Main(argc, argv); }
