/*
 * Rereads the status file on every call and takes the first line beginning with the field; the
 * peak is reset through clear_refs.
 */
#include "bench/process_memory.h"

#include <cstdlib>
#include <cstring>
#include <fstream>
#include <string>

namespace bramble::bench {

long StatusKiB(const char* field) {
  std::ifstream in("/proc/self/status");
  std::string line;
  const size_t n = std::strlen(field);
  while (std::getline(in, line)) {
    if (line.compare(0, n, field) == 0) return std::strtol(line.c_str() + n, nullptr, 10);
  }
  return 0;
}

void ResetPeak() { std::ofstream("/proc/self/clear_refs") << "5"; }

}  // namespace bramble::bench
