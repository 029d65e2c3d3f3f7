/*
 * Sets up a file object, not yet open, with its blank record buffer and one Key per declared key.
 * The declarations are held by pointer and must outlive it.
 */
#include "fileengine/data_file.h"

#include <cstring>

namespace bramble {

Key::Key(DataFile* file, const KeyDecl* decl, int number)
    : file_(file), decl_(decl), number_(number), length_(KeyLength(file->decl(), *decl)) {}

DataFile::DataFile(const FileDecl& decl, std::string name)
    : decl_(&decl), name_(name.empty() ? std::string(decl.name) : std::move(name)),
      record_(decl.record_length, ' ') {
  // A blank buffer: strings are blanks, numbers are zero (CLEAR's state).
  for (const FieldDecl& f : decl.fields)
    if (f.type != type_code::kString && f.type != type_code::kGroup)
      std::memset(record_.data() + f.offset, 0, f.width);
  // Each Key calls decl() through this, which works because decl_ is set before the body runs.
  for (size_t i = 0; i < decl.keys.size(); ++i)
    keys_.push_back(std::make_unique<Key>(this, &decl.keys[i], static_cast<int>(i + 1)));
}

}  // namespace bramble
