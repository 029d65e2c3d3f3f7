/*
 * Keeps the table as a plain vector in the order of adding, searched by exact path text, so two
 * spellings of one file count as two entries.
 */
#include "errorstate/open_files.h"

#include <algorithm>

namespace bramble {

bool OpenFiles::Add(const std::string& path, Kind kind, int* handle) {
  if (Contains(path)) return false;
  // Numbers start at 5 and go up by one, so a removed entry's number is not given out again; a
  // refused path uses none.
  entries_.push_back({path, kind, next_handle_++});
  if (handle) *handle = entries_.back().handle;
  return true;
}

void OpenFiles::Remove(const std::string& path) {
  entries_.erase(std::remove_if(entries_.begin(), entries_.end(),
                                [&](const Entry& e) { return e.path == path; }),
                 entries_.end());
}

bool OpenFiles::Contains(const std::string& path) const {
  return std::any_of(entries_.begin(), entries_.end(), [&](const Entry& e) { return e.path == path; });
}

const char* OpenFileKindName(OpenFiles::Kind kind) {
  switch (kind) {
    case OpenFiles::Kind::kData: return "data file";
    case OpenFiles::Kind::kKey: return "key file";
    case OpenFiles::Kind::kLog: return "transaction log";
    case OpenFiles::Kind::kReport: return "report output";
    case OpenFiles::Kind::kOther: return "file";
  }
  return "file";
}

}  // namespace bramble
