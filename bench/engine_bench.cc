// The file engine benchmarks against SQLite. Each workload runs once (per
// repetition), in a child process of its own, on real files below a temporary directory; the
// benchmark figures are the measured part of that run (setup and checks
// excluded), and a summary with ratios and goals follows at the end.
//
//   engine_bench [--bench_root=DIR] [--keep_root] [Google Benchmark flags]
//
// --bench_root keeps the fixtures there (and reuses them on the next run);
// without it a fresh directory under $TMPDIR (or /tmp) is made and removed.
// With --benchmark_repetitions=N the summary takes each workload's median run.

#include <benchmark/benchmark.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <climits>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <map>
#include <string>
#include <vector>

#include "bench/bench_harness.h"
#include "bench/suites.h"

namespace bramble::bench {
namespace {

struct Goal {
  const char* comparison;
  const char* text;
};

constexpr Goal kGoals[] = {
    {"a_add", "engine at least as fast as SQLite"},
    {"b_get", "engine at least as fast as SQLite"},
    {"c_account", "engine at least as fast as SQLite"},
    {"d_page", "under 5 ms per page"},
    {"build_100k", "engine faster than SQLite"},
    {"build_1m", "engine faster than SQLite"},
    {"pack", "engine faster than SQLite"},
    {"save", "engine no slower than SQLite"},
};

std::string Arg(int argc, char** argv, const char* name) {
  const size_t n = std::strlen(name);
  for (int i = 1; i < argc; ++i)
    if (std::strncmp(argv[i], name, n) == 0 && argv[i][n] == '=') return argv[i] + n + 1;
  return "";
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

// The run with the median time among the repetitions of a workload.
const RunResult* Median(const std::vector<RunResult>& runs) {
  std::vector<const RunResult*> ok;
  for (const RunResult& r : runs)
    if (r.ok) ok.push_back(&r);
  if (ok.empty()) return nullptr;
  std::sort(ok.begin(), ok.end(), [](const RunResult* a, const RunResult* b) { return a->m.seconds < b->m.seconds; });
  return ok[(ok.size() - 1) / 2];
}

void PrintSummary(const Suite& suite, const std::map<std::string, std::vector<RunResult>>& results) {
  std::printf("\nMedian run of each workload (peak RSS: VmHWM of its process; start_MB: resident at the\n"
              "start of the measured part, mostly the generated inputs).\n");
  std::printf("\n| comparison | side | total | per op | peak RSS | notes |\n|---|---|---|---|---|---|\n");
  for (const Goal& g : kGoals) {
    const RunResult* engine = nullptr;
    const RunResult* sqlite = nullptr;
    for (const Workload& w : suite.workloads) {
      auto it = results.find(w.name);
      if (w.comparison != g.comparison || it == results.end() || !Median(it->second)) continue;
      const RunResult& r = *Median(it->second);
      if (w.side == "engine") engine = &r;
      if (w.side == "sqlite") sqlite = &r;
      std::string notes;
      for (const auto& [k, v] : r.m.figures) {
        if (k == "checksum" || k == "rows") continue;
        char buf[64];
        std::snprintf(buf, sizeof buf, "%s%s %.4g", notes.empty() ? "" : ", ", k.c_str(), v);
        notes += buf;
      }
      std::printf("| %s | %s | %.3f s | %s / %s | %.1f MB | %s |\n", g.comparison, w.side.c_str(), r.m.seconds,
                  PerOp(r.m.seconds / static_cast<double>(r.m.ops ? r.m.ops : 1)).c_str(), w.unit.c_str(),
                  r.peak_rss_mb, notes.c_str());
    }
    if (!engine) continue;
    std::string verdict;
    if (std::strcmp(g.comparison, "d_page") == 0) {
      double worst = engine->m.figures.count("worst_page_ms") ? engine->m.figures.at("worst_page_ms") : 1e9;
      verdict = worst < 5.0 ? "met" : "NOT met";
      std::printf("| %s | goal: %s | worst page %.3f ms | | | %s |\n", g.comparison, g.text, worst, verdict.c_str());
    } else if (sqlite) {
      const double ratio = sqlite->m.seconds / engine->m.seconds;
      const bool strict = std::strstr(g.text, "faster than") != nullptr;
      verdict = (strict ? ratio > 1.0 : ratio >= 1.0) ? "met" : "NOT met";
      std::printf("| %s | goal: %s | SQLite/engine time %.2f | | | %s |\n", g.comparison, g.text, ratio,
                  verdict.c_str());
      if (engine->m.figures.count("total_s") && sqlite->m.figures.count("total_s"))
        std::printf("| %s | with the deletions | SQLite/engine time %.2f | | | |\n", g.comparison,
                    sqlite->m.figures.at("total_s") / engine->m.figures.at("total_s"));
    }
  }
}

int Main(int argc, char** argv) {
  Suite suite;
  AddFixtures(suite);
  AddRecordWorkloads(suite);
  AddMaintenanceWorkloads(suite);

  if (std::string kind = Arg(argc, argv, "--child"); !kind.empty())
    return RunChild(suite, kind, Arg(argc, argv, "--name"), Arg(argc, argv, "--root"), Arg(argc, argv, "--dir"));

  std::string root = Arg(argc, argv, "--bench_root");
  bool keep = !root.empty();
  std::vector<char*> rest;
  for (int i = 0; i < argc; ++i) {
    if (i > 0 && std::strncmp(argv[i], "--bench_root=", 13) == 0) continue;
    if (i > 0 && std::strcmp(argv[i], "--keep_root") == 0) {
      keep = true;
      continue;
    }
    rest.push_back(argv[i]);
  }
  if (root.empty()) {
    const char* tmp = std::getenv("TMPDIR");
    std::string pattern = std::string(tmp && *tmp ? tmp : "/tmp") + "/bramble-bench-XXXXXX";
    if (!mkdtemp(pattern.data())) Die("cannot make a temporary directory");
    root = pattern;
  } else if (access(root.c_str(), F_OK) != 0 && mkdir(root.c_str(), 0755) != 0) {
    Die("cannot make " + root);
  }

  Runner runner(suite, SelfPath(), root);
  std::map<std::string, std::vector<RunResult>> results;
  for (const Workload& w : suite.workloads) {
    benchmark::RegisterBenchmark(w.name.c_str(),
                                 [&runner, &results, &w](benchmark::State& state) {
                                   for (auto _ : state) {
                                     RunResult r = runner.Run(w);
                                     if (!r.ok) {
                                       state.SkipWithError("the run failed");
                                       return;
                                     }
                                     state.SetIterationTime(r.m.seconds);
                                     state.counters["per_op_us"] =
                                         r.m.seconds * 1e6 / static_cast<double>(r.m.ops ? r.m.ops : 1);
                                     state.counters["peak_MB"] = r.peak_rss_mb;
                                     for (const auto& [k, v] : r.m.figures)
                                       if (k != "checksum") state.counters[k] = v;
                                     results[w.name].push_back(r);
                                   }
                                 })
        ->Iterations(1)
        ->UseManualTime()
        ->Unit(benchmark::kMillisecond);
  }
  int rest_argc = static_cast<int>(rest.size());
  benchmark::Initialize(&rest_argc, rest.data());
  benchmark::RunSpecifiedBenchmarks();
  benchmark::Shutdown();
  PrintSummary(suite, results);
  std::printf("\nfiles in %s%s\n", root.c_str(), keep ? " (kept)" : " (removed)");
  if (!keep) RemoveTree(root);
  return 0;
}

}  // namespace
}  // namespace bramble::bench

int main(int argc, char** argv) { return bramble::bench::Main(argc, argv); }
