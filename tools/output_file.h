#ifndef BRAMBLE_TOOLS_OUTPUT_FILE_H_
#define BRAMBLE_TOOLS_OUTPUT_FILE_H_

// A file a command writes whole or not at all: the text goes into a new
// file beside it, which takes the file's name (replacing a file of that
// name) only when all of it was written and put on disk. A failure, or an
// object dropped before Commit, removes the new file and leaves any old
// one as it was.

#include <string>
#include <string_view>

namespace bramble {

class OutputFile {
 public:
  OutputFile() = default;
  ~OutputFile();
  OutputFile(const OutputFile&) = delete;
  OutputFile& operator=(const OutputFile&) = delete;

  // Makes the new file beside path; false with *error (the system's
  // reason) when it cannot.
  bool Open(const std::string& path, std::string* error);
  // False with error() set when the text could not be written.
  bool Write(std::string_view text);
  // Puts the file on disk and gives it its name; false with error() set.
  bool Commit();
  const std::string& error() const { return error_; }

 private:
  void Discard();
  bool Fail(const char* what);

  std::string path_, temp_;
  int fd_ = -1;
  std::string error_;
};

}  // namespace bramble

#endif  // BRAMBLE_TOOLS_OUTPUT_FILE_H_
