/*
 * Tells in advance whether a report could be written under an output name. ParseOutputName sorts
 * the name into printer, console or file; for a file, CheckReportFile first refuses the program's
 * own files, open files and directories, and only then tries the disk by opening or creating the
 * file. Outcome, path and reason come back in one status.
 */
#include "runtime/report_file_check.h"

#include <cctype>

#include "errorstate/error_table.h"
#include "platform/printer.h"

namespace bramble {
namespace {

std::string Upper(std::string_view s) {
  std::string u(s);
  for (char& c : u) c = static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
  return u;
}

std::string_view TrimLeft(std::string_view s) {
  while (!s.empty() && s.front() == ' ') s.remove_prefix(1);
  return s;
}

// A file in the root, "/a.txt", gives "/" rather than an empty text, and a bare name gives ".".
std::string DirOf(const std::string& path) {
  const size_t slash = path.rfind('/');
  if (slash == std::string::npos) return ".";
  return slash == 0 ? "/" : path.substr(0, slash);
}

std::string BaseOf(const std::string& path) {
  const size_t slash = path.rfind('/');
  return slash == std::string::npos ? path : path.substr(slash + 1);
}

bool IsAlnum(char c) { return std::isalnum(static_cast<unsigned char>(c)) != 0; }

}  // namespace

// The marks are read in a fixed order, '*' before '+': "*+out.txt" sets both, while in "+*out.txt"
// the star stays in the file name.
OutputName ParseOutputName(std::string_view name) {
  while (!name.empty() && name.back() == ' ') name.remove_suffix(1);
  OutputName out;
  if (!name.empty() && name.front() == '*') {
    out.final_footer = false;
    name = TrimLeft(name.substr(1));
  }
  if (!name.empty() && name.front() == '+') {
    out.append = true;
    name = TrimLeft(name.substr(1));
  }
  if (name.empty()) return out;  // the standard printer
  std::string device = Upper(name);
  // Only the upper-case copy loses its colon, so "lpt1:" is the printer while a file name keeps
  // its case and spelling.
  if (device.back() == ':') device.pop_back();
  if (device == "CON") {
    out.device = OutputName::Device::kConsole;
  } else if (device == "PRN" || device == "LPT1" || device == "LPT2" || device == "LPT3") {
    out.device = OutputName::Device::kPrinter;
  } else {
    out.device = OutputName::Device::kFile;
    out.file = std::string(name);
  }
  return out;
}

bool IsProgramFileName(std::string_view base) {
  const std::string u = Upper(base);
  if (u == "ZEPHTEMP" || u == "TALMORE.HLP" || u == "BRAMBLE.DMP") return true;
  if (u.rfind("ZEPH", 0) != 0) return false;
  const size_t dot = u.rfind('.');
  if (dot == std::string::npos) return false;
  const std::string ext = u.substr(dot + 1);
  if (ext == "DAT" || ext == "LOG" || ext == "T00" || ext == "KTP") return true;
  // This accepts "zeph01.k2a", for example, but not "zeph01.txt".
  return ext.size() == 3 && (ext[0] == 'K' || ext[0] == 'N') && IsAlnum(ext[1]) && IsAlnum(ext[2]);
}

std::string FailureReason(const IoError& io) {
  if (io.sys_errno != 0) return SystemErrorText(io.sys_errno);
  return std::string(ErrorText(io.dos));
}

ReportFileStatus CheckReportFile(FileSystem& fs, const OpenFiles& open_files, std::string_view name,
                                 const std::string& data_dir) {
  ReportFileStatus st;
  const OutputName out = ParseOutputName(name);
  if (out.device != OutputName::Device::kFile) {
    st.kind = ReportFileStatus::Kind::kDevice;
    return st;
  }
  st.path = fs.CanonicalPath(out.file);
  const std::string data = fs.CanonicalPath(data_dir.empty() ? "." : data_dir);
  const std::string base = BaseOf(st.path);
  // Both directories come from canonical paths, so they can be compared as strings. The names are
  // reserved in the data directory only; the same name elsewhere goes on to the later checks.
  if (DirOf(st.path) == data && IsProgramFileName(base)) {
    st.kind = ReportFileStatus::Kind::kProgramFile;
    st.reason = Upper(base) + " is a file of the program";
    return st;
  }
  const std::string resolved = fs.Resolve(fs.FullPath(out.file));
  if (open_files.Contains(resolved) || open_files.Contains(fs.Resolve(st.path))) {
    st.kind = ReportFileStatus::Kind::kOpenFile;
    st.reason = base + " is in use by the program";
    return st;
  }
  if (fs.IsDirectory(resolved)) {
    st.kind = ReportFileStatus::Kind::kCannotCreate;
    st.dos = dos::kAccessDenied;
    st.reason = "Is a directory";
    return st;
  }
  std::unique_ptr<File> f;
  int rc;
  if (fs.Exists(resolved)) {
    st.kind = ReportFileStatus::Kind::kExists;
    rc = fs.Open(resolved, Access::kWrite, Share::kDenyNone, &f);
  } else {
    st.kind = ReportFileStatus::Kind::kNew;
    rc = fs.CreateNew(resolved, Share::kDenyNone, &f);
    // The file was made only to see whether it can be, so it is released and then deleted;
    // otherwise a mere check would leave an empty file.
    if (rc == 0) {
      f.reset();
      fs.Delete(resolved);
    }
  }
  // A failure replaces the kExists or kNew set above. The delete is skipped in that case, so
  // LastError still describes the failed open or create.
  if (rc != 0) {
    st.kind = ReportFileStatus::Kind::kCannotCreate;
    st.dos = rc;
    st.reason = FailureReason(fs.LastError());
  }
  return st;
}

}  // namespace bramble
