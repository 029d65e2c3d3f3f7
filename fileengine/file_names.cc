/*
 * Derives the names of companion files by cutting the data path back to its stem and appending an
 * extension, by string work alone.
 */
#include "fileengine/file_names.h"

namespace bramble {
namespace {

char Base36(int d) { return static_cast<char>(d < 10 ? '0' + d : 'A' + d - 10); }


// The path without its extension (a point after the last slash).
std::string Stem(const std::string& path) {
  auto slash = path.rfind('/');
  auto dot = path.rfind('.');
  // A point in a directory name does not count: "a.b/c" stays whole, "a.b/c.DAT" becomes "a.b/c".
  return (dot != std::string::npos && (slash == std::string::npos || dot > slash)) ? path.substr(0, dot) : path;
}

}  // namespace

std::string TrimBlanks(const std::string& s) {
  size_t b = s.find_first_not_of(' ');
  // Blanks only, or empty: substr would throw on npos.
  if (b == std::string::npos) return "";
  return s.substr(b, s.find_last_not_of(' ') - b + 1);
}

std::string DirectoryOf(const std::string& path) {
  auto slash = path.rfind('/');
  return slash == std::string::npos ? "." : path.substr(0, slash);
}

std::string KeyFilePath(const std::string& data_path, int key_number) {
  // 37 gives digits 1 and 1, so ".K11"; from 1296 on the names repeat.
  return Stem(data_path) + ".K" + Base36(key_number / 36 % 36) + Base36(key_number % 36);
}

std::string NewKeyFilePath(const std::string& data_path, int key_number) {
  return Stem(data_path) + ".N" + Base36(key_number / 36 % 36) + Base36(key_number % 36);
}

std::string CompanionPath(const std::string& data_path, const char* extension) {
  return Stem(data_path) + extension;
}

}  // namespace bramble
