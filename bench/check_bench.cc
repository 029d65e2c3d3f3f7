// `bramblestock-db check` on the benchmark's checkbooks: the whole check of
// a directory (the transaction file with its three key files and the bank
// accounts), at 10,000, 100,000 and 1,000,000 transactions, and at
// 1,000,000 with every third transaction deleted (a long deleted chain).
// The figure that matters beside the time is the run's peak memory.

#include <sstream>

#include "bench/engine_peer.h"
#include "bench/suites.h"
#include "platform/posix_file_system.h"
#include "tools/db_check.h"

namespace bramble::bench {
namespace {

void MakeDeletedFixture(const RunContext& ctx) {
  CopyFiles(ctx.Fixture("engine_1m"), ctx.work_dir);
  EngineSession s(ctx.work_dir);
  s.Open();
  s.engine.STREAM(s.tran);
  for (uint32_t n = 3; n <= kLarge; n += 3) {
    s.engine.GET(s.tran, static_cast<int32_t>(n));
    s.Check("GET by number");
    s.engine.DELETE(s.tran);
    s.Check("DELETE");
  }
  s.engine.FLUSH(s.tran);
  s.engine.CloseAll();
}

// The check as the command runs it (temporary files beside the files, the
// fixture's directory being writable); the files must be found sound.
Measurement Check(const RunContext& ctx, const std::string& fixture, size_t count) {
  PosixFileSystem fs;
  std::ostringstream out;
  Stopwatch watch;
  const int rc = CheckDirectory(fs, ctx.Fixture(fixture), out);
  Measurement m = watch.Done(count);
  if (rc != 0) Die("check found faults in " + fixture + ":\n" + out.str());
  return m;
}

}  // namespace

void AddCheckWorkloads(Suite& suite) {
  suite.fixtures.push_back({"engine_1m_deleted", {"engine_1m"}, MakeDeletedFixture});
  const struct {
    const char* name;
    const char* fixture;
    size_t count;
  } runs[] = {{"check_10k", "engine_10k", kTiny},
              {"check_100k", "engine_100k", kSmall},
              {"check_1m", "engine_1m", kLarge},
              {"check_1m_deleted", "engine_1m_deleted", kLarge}};
  for (const auto& r : runs) {
    const std::string fixture = r.fixture;
    const size_t count = r.count;
    suite.workloads.push_back({std::string(r.name) + "/engine", r.name, "engine", "transaction", {fixture},
                               [fixture, count](const RunContext& c) { return Check(c, fixture, count); }});
  }
}

}  // namespace bramble::bench
