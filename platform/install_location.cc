/*
 * Finds the running executable's folder through the /proc/self/exe link and builds absolute paths
 * from it, passing an unknown folder on as an empty string.
 */
#include "platform/install_location.h"

#include <unistd.h>

#include <climits>

namespace bramble {

std::string ExecutableDirectory() {
  char buf[PATH_MAX];
  // readlink writes no terminating null, so the string is built from the returned length.
  const ssize_t n = readlink("/proc/self/exe", buf, sizeof buf - 1);
  if (n <= 0) return "";
  std::string path(buf, static_cast<size_t>(n));
  const size_t slash = path.rfind('/');
  if (slash == std::string::npos) return "";
  return slash == 0 ? "/" : path.substr(0, slash);
}

std::string BesideExecutable(const std::string& relative) {
  if (relative.empty()) return "";
  if (relative.front() == '/') return relative;
  const std::string dir = ExecutableDirectory();
  if (dir.empty()) return "";
  return dir + (dir.back() == '/' ? "" : "/") + relative;
}

}  // namespace bramble
