#ifndef BRAMBLE_BENCH_SUITES_H_
#define BRAMBLE_BENCH_SUITES_H_

// The benchmark workloads, fixtures and goals, by subject: one suite per
// file, each adding its own to the Suite.

#include "bench/bench_harness.h"

namespace bramble::bench {

// Fixtures of generated transactions for both sides.
void AddFixtures(Suite& suite);
// Record access: bulk ADD, GET by key, one account in key order, register pages.
void AddRecordWorkloads(Suite& suite);
// Maintenance and log: BUILD, PACK, the logged save.
void AddMaintenanceWorkloads(Suite& suite);
// The program's start-up to its main menu.
void AddStartupWorkloads(Suite& suite);
// `bramblestock-db check` of whole directories.
void AddCheckWorkloads(Suite& suite);
// The register and the payee list driven by keys, and the entry form's save.
void AddRegisterWorkloads(Suite& suite);
// The deletion of old transactions.
void AddPurgeWorkloads(Suite& suite);
// Export of the transactions and import of a bank statement.
void AddExchangeWorkloads(Suite& suite);

inline constexpr size_t kTiny = 10000;
inline constexpr size_t kSmall = 100000;
inline constexpr size_t kLarge = 1000000;

}  // namespace bramble::bench

#endif  // BRAMBLE_BENCH_SUITES_H_
