#ifndef BRAMBLE_TOOLS_SCRATCH_FILES_H_
#define BRAMBLE_TOOLS_SCRATCH_FILES_H_

// Temporary files of a tool that works in bounded memory. They are made on
// demand: beside the files the tool reads when that directory takes a new
// file, else in a fallback directory (TMPDIR). A file is removed when its
// object goes; where the file system lets an open file lose its name (any
// POSIX one), the name goes at once, so that not even a killed process
// leaves one behind.

#include <memory>
#include <string>

#include "platform/file_system.h"

namespace bramble::dbtools {

class ScratchFile {
 public:
  ScratchFile(FileSystem& fs, std::string path, std::unique_ptr<File> file, bool named);
  ~ScratchFile();  // closes the file and removes it
  ScratchFile(const ScratchFile&) = delete;
  ScratchFile& operator=(const ScratchFile&) = delete;

  File& file() { return *file_; }

 private:
  FileSystem& fs_;
  std::string path_;
  std::unique_ptr<File> file_;
  bool named_;  // the name is still in its directory
};

class ScratchSpace {
 public:
  // near_dir: the directory of the files read ("" for the current one);
  // fallback_dir: where the files go when near_dir takes none.
  ScratchSpace(FileSystem& fs, std::string near_dir, std::string fallback_dir);

  // Makes a new, empty temporary file. Returns 0, or the DOS error of the
  // fallback directory when neither directory takes the file.
  int Create(std::unique_ptr<ScratchFile>* file);

  // How many files were made so far.
  int created() const { return created_; }
  // True when the last file asked for could be made in neither directory.
  bool refused() const { return refused_; }
  // Where files are made: near_dir, or the fallback once near_dir took none.
  const std::string& dir() const { return near_refused_ ? fallback_dir_ : near_dir_; }
  const std::string& near_dir() const { return near_dir_; }
  const std::string& fallback_dir() const { return fallback_dir_; }

 private:
  int TryIn(const std::string& dir, std::unique_ptr<ScratchFile>* file);

  FileSystem& fs_;
  std::string near_dir_, fallback_dir_;
  bool near_refused_ = false;  // near_dir took no file: use the fallback
  bool refused_ = false;
  int next_name_ = 1;
  int created_ = 0;
};

}  // namespace bramble::dbtools

#endif  // BRAMBLE_TOOLS_SCRATCH_FILES_H_
