#ifndef BRAMBLE_TOOLS_TESTS_FILE_WRITER_H_
#define BRAMBLE_TOOLS_TESTS_FILE_WRITER_H_

// Writes data files and key files byte by byte from a declaration, for
// the tests of the check and dump tools (which must not rely on the file
// engine to make their fixtures).

#include <cstdint>
#include <vector>

#include "data/dictionary.h"
#include "tools/format_reader.h"

namespace bramble::dbtools::fixture {

struct FixtureRecord {
  std::vector<uint8_t> bytes;  // record length bytes
  bool deleted = false;
};

// A data file of decl holding the records as slots 1, 2, ...; `chain`
// lists the deleted record numbers from the chain head onwards.
std::vector<uint8_t> WriteDataFile(const FileDecl& decl, const std::vector<FixtureRecord>& records,
                                   const std::vector<uint32_t>& chain);

// The key descriptor of key k (from 0) of decl, as the header holds it.
KeyDesc KeyOf(const FileDecl& decl, size_t k);

// The sorted entries of a key for the live records.
std::vector<KeyPair> EntriesOf(const KeyDesc& key, const std::vector<FixtureRecord>& records);

struct TreeShape {
  size_t fill = 0;       // entries per node; 0 fills to capacity
  size_t gap_every = 0;  // after this many nodes leave one zero page
};

struct KeyImage {
  std::vector<uint8_t> bytes;
  std::vector<std::vector<uint32_t>> levels;  // node numbers, root level first
};

// A key file holding the sorted entries as a tree of the given shape.
KeyImage WriteKeyFile(const KeyDesc& key, const std::vector<KeyPair>& entries, TreeShape shape = {});

// Byte access for corrupting images.
void PutLe16(std::vector<uint8_t>& b, size_t at, uint16_t v);
void PutLe32(std::vector<uint8_t>& b, size_t at, uint32_t v);
uint8_t* NodeAt(std::vector<uint8_t>& key_file, uint32_t n);
uint8_t* EntryAt(std::vector<uint8_t>& key_file, uint32_t n, size_t i, const KeyDesc& key);

}  // namespace bramble::dbtools::fixture

#endif  // BRAMBLE_TOOLS_TESTS_FILE_WRITER_H_
