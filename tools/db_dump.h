#ifndef BRAMBLE_TOOLS_DB_DUMP_H_
#define BRAMBLE_TOOLS_DB_DUMP_H_

// `bramblestock-db dump FILE [--key NAME]`: the live records of a data
// file decoded field by field from the file's own descriptors, so files of
// other programs can be shown too. Like the check it reads the format
// itself and opens files read-only without denying other openers.
//
// Each record is one line: its record number, a colon, then NAME=value for
// every field in descriptor order. Values:
//   STRING, GROUP  trailing blanks removed, CP437 shown as UTF-8, quoted
//   LONG           the number; a LONG whose field name ends in DATE (any
//                  letter case) is a day number and shows as mm/dd/yyyy
//                  when it is a date of 1801 to 2099
//   SHORT, BYTE    the number
//   REAL           up to 14 significant digits
//   DECIMAL        sign, digits and all its decimals ("-12.50")
//   anything else, or a width that does not fit the type: the bytes in hex

#include <cstdint>
#include <ostream>
#include <span>
#include <string>
#include <vector>

#include "platform/file_system.h"
#include "tools/format_reader.h"

namespace bramble {

// Writes the live records of the data file at path in physical order, or,
// when key_name is not empty, in the order of the key of that name (letter
// case ignored) by walking its leaf chain. Returns 0 when every record was
// shown; 1 when the data file or key file cannot be read, is not of the
// format, or the chain leads to a missing record or breaks off (a message
// says where; the records before it are shown); 2 when the file has no key
// of that name (the message lists its keys).
int DumpFile(FileSystem& fs, const std::string& path, const std::string& key_name, std::ostream& out);

// The command `dump FILE [--key NAME]`: args holds what follows the
// command word. Returns DumpFile's code, or 2 with a usage message.
int RunDumpCommand(FileSystem& fs, const std::vector<std::string>& args, std::ostream& out);

}  // namespace bramble

namespace bramble::dbtools {

// One field of a record as the dump shows it.
std::string FieldText(const FieldDesc& field, std::span<const uint8_t> record);

}  // namespace bramble::dbtools

#endif  // BRAMBLE_TOOLS_DB_DUMP_H_
