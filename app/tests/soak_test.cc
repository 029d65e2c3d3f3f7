// The soaks of the whole program (soak_driver.h): random keys on the
// demo checkbook, on the real disk and with faults on the in-memory one.
// BRAMBLE_SOAK_SEED and BRAMBLE_SOAK_KEYS replay a run or make a longer
// one (the README gives the hour-long run); BRAMBLE_SOAK_TRACE=n prints
// every key from the n-th on with the screen it led to.

#include <cstdio>
#include <cstdlib>
#include <string>

#include <gtest/gtest.h>

#include "app/tests/soak_driver.h"

namespace bramble {
namespace {

uint64_t EnvNumber(const char* name, uint64_t fallback) {
  const char* v = std::getenv(name);
  return v && *v ? std::strtoull(v, nullptr, 10) : fallback;
}

void RunAndReport(SoakOptions o, const char* what) {
  o.seed = EnvNumber("BRAMBLE_SOAK_SEED", o.seed);
  o.keys = static_cast<int64_t>(EnvNumber("BRAMBLE_SOAK_KEYS", static_cast<uint64_t>(o.keys)));
  o.help_file = BRAMBLE_HELP_FILE;
  o.trace_from = static_cast<int64_t>(EnvNumber("BRAMBLE_SOAK_TRACE", 0)) - 1;
  std::printf("%s: seed %llu, %lld keys\n", what, static_cast<unsigned long long>(o.seed),
              static_cast<long long>(o.keys));
  const SoakResult r = RunSoak(o);
  std::printf("%s: %s\n", what, r.Summary().c_str());
  EXPECT_EQ(r.failure, "");
  EXPECT_EQ(r.keys, o.keys);
}

TEST(SoakTest, RandomKeysOnTheRealDisk) {
  SoakOptions o;
  o.seed = 2026;
  o.keys = 150000;
  RunAndReport(o, "soak");
}

TEST(SoakTest, RandomKeysWithFailingWritesAFullDiskAndAFailingPrinter) {
  SoakOptions o;
  o.seed = 1201;
  o.keys = 150000;
  o.real_disk = false;
  o.faults = true;
  RunAndReport(o, "fault soak");
}

}  // namespace
}  // namespace bramble
