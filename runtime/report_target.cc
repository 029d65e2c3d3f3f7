/*
 * Gathers a report file's bytes and writes them at a running offset when the buffer fills, at
 * Close or on destruction, where a failure goes unreported.
 */
#include "runtime/report_target.h"

namespace bramble {

FileTarget::~FileTarget() {
  if (file_) Flush();
}

int FileTarget::Flush() {
  if (buffer_.empty()) return 0;
  const int rc = file_->WriteAt(offset_, buffer_.data(), buffer_.size());
  if (rc == 0) offset_ += buffer_.size();
  buffer_.clear();
  return rc;
}

int FileTarget::Write(std::string_view bytes) {
  buffer_.append(bytes);
  return buffer_.size() >= kBufferSize ? Flush() : 0;
}

int FileTarget::Close() {
  const int rc = Flush();
  file_.reset();
  return rc;
}

}  // namespace bramble
