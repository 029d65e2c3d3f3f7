#ifndef BRAMBLE_ERRORSTATE_OPEN_FILES_H_
#define BRAMBLE_ERRORSTATE_OPEN_FILES_H_

// The run time's table of open files: every data file, report output and
// journal the program has open, by full path. CLOSE and the program's end
// use it, and a halt report lists it.

#include <string>
#include <vector>

namespace bramble {

class OpenFiles {
 public:
  enum class Kind { kData, kKey, kLog, kReport, kOther };
  struct Entry {
    std::string path;
    Kind kind;
    int handle;  // a number that identifies the entry while it is open
  };

  // Adds a path; false when the path is already in the table.
  bool Add(const std::string& path, Kind kind, int* handle = nullptr);
  // Removes the entry of that path (no effect when it is not there).
  void Remove(const std::string& path);
  bool Contains(const std::string& path) const;
  const std::vector<Entry>& entries() const { return entries_; }

 private:
  std::vector<Entry> entries_;
  int next_handle_ = 5;  // after the DOS standard handles
};

const char* OpenFileKindName(OpenFiles::Kind kind);

}  // namespace bramble

#endif  // BRAMBLE_ERRORSTATE_OPEN_FILES_H_
