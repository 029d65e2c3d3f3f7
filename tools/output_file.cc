/*
 * Collects text in a temporary file in the target's directory and renames it over the target at
 * Commit. Open must come first, since Write and Commit return false without an open descriptor. A
 * write, sync, close or rename that fails goes through Fail, which leaves the object closed, so
 * later calls are refused too.
 */
#include "tools/output_file.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cctype>
#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <vector>

namespace bramble {
namespace {

std::string Reason(int e) {
  std::string r = std::strerror(e);
  if (!r.empty()) r[0] = static_cast<char>(std::tolower(static_cast<unsigned char>(r[0])));
  return r;
}

}  // namespace

OutputFile::~OutputFile() { Discard(); }

void OutputFile::Discard() {
  if (fd_ >= 0) close(fd_);
  fd_ = -1;
  if (!temp_.empty()) unlink(temp_.c_str());
  temp_.clear();
}

bool OutputFile::Fail(const char* what) {
  // errno is read first, because close and unlink in Discard may change it.
  error_ = std::string(what) + ": " + Reason(errno);
  Discard();
  return false;
}

bool OutputFile::Open(const std::string& path, std::string* error) {
  path_ = path;
  std::vector<char> name(path.begin(), path.end());
  const char suffix[] = ".part-XXXXXX";
  // sizeof counts the closing zero byte, which mkstemp needs; it fills in the six X's in place.
  name.insert(name.end(), suffix, suffix + sizeof suffix);
  fd_ = mkstemp(name.data());
  if (fd_ < 0) {
    *error = "cannot be written: " + Reason(errno);
    return false;
  }
  temp_ = name.data();
  // The new file gets the permissions a file created by the user gets.
  const mode_t mask = umask(0);
  umask(mask);
  // With a umask of 022 this gives 0644.
  fchmod(fd_, 0666 & ~mask);
  return true;
}

bool OutputFile::Write(std::string_view text) {
  if (fd_ < 0) return false;
  while (!text.empty()) {
    const ssize_t n = write(fd_, text.data(), text.size());
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) return Fail("cannot be written");
    text.remove_prefix(static_cast<size_t>(n));
  }
  return true;
}

bool OutputFile::Commit() {
  if (fd_ < 0) return false;
  if (fsync(fd_) != 0) return Fail("cannot be written");
  if (close(fd_) != 0) {
    // Cleared before Fail so that Discard does not close the same descriptor again.
    fd_ = -1;
    return Fail("cannot be written");
  }
  fd_ = -1;
  if (rename(temp_.c_str(), path_.c_str()) != 0) return Fail("cannot be written");
  temp_.clear();
  return true;
}

}  // namespace bramble
