/*
 * Chooses between the OFX and CSV readers by the file's name and first bytes, then hands the file
 * to the one chosen. The choice is made from the name alone first, so that *is_ofx is set even
 * when the file cannot be opened, and again once the contents are known.
 */
#include "tools/statement_file.h"

#include <cctype>
#include <cerrno>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <iterator>

#include "tools/ofx_statement.h"

namespace bramble {
namespace {

std::string Lower(std::string_view s) {
  std::string out(s);
  for (char& c : out) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
  return out;
}

std::string Reason(int e) {
  std::string r = std::strerror(e);
  if (!r.empty()) r[0] = static_cast<char>(std::tolower(static_cast<unsigned char>(r[0])));
  return r;
}

}  // namespace

bool LooksLikeOfx(const std::string& path, std::string_view head) {
  const std::string name = Lower(path);
  if (name.ends_with(".ofx") || name.ends_with(".qfx")) return true;
  if (head.starts_with("\xEF\xBB\xBF")) head.remove_prefix(3);
  while (!head.empty() && std::isspace(static_cast<unsigned char>(head.front()))) head.remove_prefix(1);
  // Nine characters hold the longest mark, "ofxheader".
  const std::string start = Lower(head.substr(0, 9));
  return start.starts_with("ofxheader") || start.starts_with("<?xml") || start.starts_with("<ofx");
}

bool ReadStatementFile(const std::string& path, const CsvStatementOptions& csv, Statement* statement, bool* is_ofx,
                       std::string* error) {
  *is_ofx = LooksLikeOfx(path, "");
  // With ec a missing file does not throw here; it counts as no directory, and the open below
  // reports it.
  std::error_code ec;
  if (std::filesystem::is_directory(path, ec)) {
    *error = "is a directory";
    return false;
  }
  std::ifstream in(path, std::ios::binary);
  if (!in) {
    *error = "cannot be read: " + Reason(errno);
    return false;
  }
  const std::string text((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
  if (in.bad()) {
    *error = "cannot be read: " + Reason(errno);
    return false;
  }
  *is_ofx = LooksLikeOfx(path, text);
  // Only the CSV reader takes the text read above; the OFX reader is given the path.
  return *is_ofx ? ReadOfxStatement(path, statement, error) : ReadCsvStatement(text, csv, statement, error);
}

}  // namespace bramble
