#ifndef BRAMBLE_FILEENGINE_FILE_NAMES_H_
#define BRAMBLE_FILEENGINE_FILE_NAMES_H_

// Names of the files that belong to a data file: they share its path and
// base name. The n-th key lives in ".K" + n as two base-36 digits (K01,
// K0Z, K10 ...); PACK writes ".T00", BUILD sorts through ".KTP" and
// writes a new key file as ".N" + n before it takes the old one's place, a
// transaction keeps before-images in ".LOG".

#include <string>

namespace bramble {

// A name without its leading and trailing blanks (names are trimmed
// before they are used).
std::string TrimBlanks(const std::string& name);
// The directory part of a path ("." when it has none).
std::string DirectoryOf(const std::string& path);

std::string KeyFilePath(const std::string& data_path, int key_number);
// Where BUILD writes a key file before it replaces the old one: ".N01" ...
std::string NewKeyFilePath(const std::string& data_path, int key_number);
// The data path with its extension replaced (extension includes the point).
std::string CompanionPath(const std::string& data_path, const char* extension);

}  // namespace bramble

#endif  // BRAMBLE_FILEENGINE_FILE_NAMES_H_
