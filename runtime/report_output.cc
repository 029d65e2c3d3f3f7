/*
 * Carries a report from its output name to a closed output. Opening picks a target, and the
 * report's later bytes reach it through Emit, which turns a failed write into the error code. The
 * report's body_lines_ drives paging: PageHeader zeroes it, body details raise it and PageFooter
 * works out the remaining blank lines from it. Closing and abandoning a report both end in
 * Release.
 */
#include "runtime/report_output.h"

#include "runtime/report_file_check.h"
#include "runtime/report_target.h"

namespace bramble {
namespace {

void SetVar(const VarRef& var, int32_t v) {
  if (var.data != nullptr) Assign(var, Value::Long(v));
}

void AddVar(const VarRef& var, int32_t v) {
  if (var.data != nullptr) AssignArith(var, ArithOp::kAdd, Value::Long(v));
}

}  // namespace

ReportOutput::ReportOutput(FileSystem& fs, Errors& errors, OpenFiles& open_files, StandardPrinter& printer,
                           Console& console, std::string data_dir)
    : fs_(fs), errors_(errors), open_files_(open_files), printer_(printer), console_(console),
      data_dir_(std::move(data_dir)) {}

int ReportOutput::Emit(Report& report, std::string_view bytes) {
  const int rc = report.target_->Write(bytes);
  if (rc != 0) {
    errors_.NoteDos(report.target_->LastError());
    errors_.Set(rc);
  }
  return rc;
}

// The result tells RPT_OPEN whether the report has an output after all: with the fallback on it is
// true, although the code and the reason stay set.
bool ReportOutput::OpenFailed(Report& report, int code, std::string why) {
  errors_.Set(code);
  open_failure_ = std::move(why);
  if (!fallback_) return false;
  report.target_ = std::make_unique<PrinterTarget>(printer_);
  return true;
}

bool ReportOutput::OpenOutput(Report& report) {
  const VarRef& name_var = report.vars_.output_name;
  const OutputName name = ParseOutputName(name_var.data ? ToText(Load(name_var)) : std::string());
  report.final_footer_ = name.final_footer;
  report.body_lines_ = 0;
  switch (name.device) {
    case OutputName::Device::kPrinter:
      report.target_ = std::make_unique<PrinterTarget>(printer_);
      return true;
    case OutputName::Device::kConsole:
      report.target_ = std::make_unique<ConsoleTarget>(console_);
      return true;
    case OutputName::Device::kFile:
      break;
  }

  // The checks come before the file is opened: creating empties it.
  const ReportFileStatus st = CheckReportFile(fs_, open_files_, name.file, data_dir_);
  if (st.kind == ReportFileStatus::Kind::kProgramFile) return OpenFailed(report, dos::kAccessDenied, st.reason);
  if (st.kind == ReportFileStatus::Kind::kOpenFile) return OpenFailed(report, err::kFileAlreadyOpen, st.reason);

  const std::string path = fs_.Resolve(fs_.FullPath(name.file));
  std::unique_ptr<File> file;
  uint64_t offset = 0;
  // Nonzero means no file is open yet, so a name without '+' goes straight to Create. A '+' name
  // that opens and gives its size skips Create, which keeps its contents.
  int rc = 1;
  if (name.append && fs_.Open(path, Access::kWrite, Share::kDenyWrite, &file) == 0) {
    rc = file->Size(&offset);
    if (rc != 0) file.reset();
  }
  if (rc != 0) rc = fs_.Create(path, Share::kDenyWrite, &file);
  if (rc != 0) {
    const IoError io = fs_.LastError();
    errors_.NoteDos(io);
    return OpenFailed(report, rc, name.file + ": " + FailureReason(io));
  }
  // Entered under the path FileTarget also keeps, so that Release finds the same entry again.
  if (!open_files_.Add(file->path(), OpenFiles::Kind::kReport)) {
    return OpenFailed(report, err::kFileAlreadyOpen, name.file + " is in use by the program");
  }
  report.target_ = std::make_unique<FileTarget>(fs_, std::move(file), offset);
  return true;
}

void ReportOutput::RPT_OPEN(Report& report) {
  errors_.Clear();
  open_failure_.clear();
  // A report already open keeps its output; only its counters start again, under a new header.
  if (!report.is_open()) {
    if (!OpenOutput(report)) return;
    report.output_ = this;
  }
  SetVar(report.vars_.line_number, 1);
  SetVar(report.vars_.page_number, 0);
  PageHeader(report);
}

int ReportOutput::PageHeader(Report& report) {
  const ReportVars& v = report.vars_;
  // Raised before Fill, so that a header showing the page number gets the new one.
  AddVar(v.page_number, 1);
  SetVar(v.line_number, 1);
  int rc = 0;
  if (ReportDetail* h = report.header()) {
    h->Fill();
    rc = Emit(report, h->image());
    SetVar(v.line_number, 1 + h->lines());
  }
  report.body_lines_ = 0;
  return rc;
}

int ReportOutput::PageFooter(Report& report) {
  const ReportVars& v = report.vars_;
  const int length = report.decl_.page_length;
  // With a page length of 60 and 57 body lines, n is 3: a CR and three LFs. With n at 0 the CR is
  // still written.
  const int n = length == 0 || report.body_lines_ >= length ? 0 : length - report.body_lines_;
  AddVar(v.line_number, n);
  int rc = Emit(report, "\r" + std::string(static_cast<size_t>(n), '\n'));
  if (ReportDetail* f = report.footer()) {
    f->Fill();
    const int frc = Emit(report, f->image());
    if (rc == 0) rc = frc;
    AddVar(v.line_number, f->lines());
  }
  return rc;
}

void ReportOutput::RPT_PRINT(ReportDetail& detail) {
  errors_.Clear();
  Report* report = detail.report();
  if (report == nullptr) {
    detail.Fill();
    RPT_PRINT(detail.image());
    return;
  }
  if (!report->is_open()) {
    errors_.Set(dos::kInvalidHandle);
    return;
  }
  if (&detail == report->header()) {
    PageHeader(*report);
    return;
  }
  if (&detail == report->footer()) {
    PageFooter(*report);
    return;
  }
  const int length = report->decl_.page_length;
  // With length 60, 58 lines used and a 3-line detail, 61 is over 60 and the page is broken first.
  // After a 70-line detail the footer is left out, as the bottom of the page is already passed.
  if (length > 0 && report->body_lines_ > 0 && report->body_lines_ + detail.lines() > length) {
    if (report->body_lines_ <= length && PageFooter(*report) != 0) return;
    if (PageHeader(*report) != 0) return;
  }
  detail.Fill();
  Emit(*report, detail.image());
  AddVar(report->vars_.line_number, detail.lines());
  report->body_lines_ += detail.lines();
}

void ReportOutput::RPT_PRINT(std::string_view text) {
  errors_.Clear();
  if (const int rc = printer_.Write(reinterpret_cast<const uint8_t*>(text.data()), text.size()); rc != 0) {
    errors_.Set(rc);
  }
}

void ReportOutput::Release(Report& report) {
  // Taken before the target goes; FileTarget still knows its path after Close.
  const std::string path = report.target_->path();
  if (!path.empty()) open_files_.Remove(path);
  report.target_.reset();
  report.output_ = nullptr;
}

void ReportOutput::RPT_CLOSE(Report& report) {
  errors_.Clear();
  if (!report.is_open()) return;
  if (report.final_footer_) PageFooter(report);
  const int rc = report.target_->Close();
  if (rc != 0 && errors_.code() == 0) {
    errors_.NoteDos(report.target_->LastError());
    errors_.Set(rc);
  }
  Release(report);
}

// Close is not called: a file's gathered bytes are written by the target's destructor, and a
// printer job stays open.
void ReportOutput::Abandon(Report& report) {
  if (report.is_open()) Release(report);
}

}  // namespace bramble
