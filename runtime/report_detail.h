#ifndef BRAMBLE_RUNTIME_REPORT_DETAIL_H_
#define BRAMBLE_RUNTIME_REPORT_DETAIL_H_

// Reports and their details, declared as data.
//
// A detail is a line image: the exact bytes to write, line separators and
// form feeds included (the engine adds none), the number of printed lines
// it takes, and its fields: places inside the image that are variables.
// A field is a STRING of its width, or a string with a picture (numbers
// and dates are formatted into it). A field can name a source variable,
// whose value is formatted into it each time the detail is printed;
// otherwise the procedure assigns it.
//
// A report names its page length in body lines (0: no paging), its page
// header and footer details, and three variables: the line number and the
// page number (kept by the engine, readable by the header's and footer's
// fields), and the output name (a STRING; none: the standard printer).
//
// Example, a two-line header with the page number in columns 6-9:
//
//   constexpr Picture kPage = Pic("@n4");
//   const DetailDecl kHeader{"Page ____\n\r\n\r", 2, {{5, 4, &kPage}}};
//   const ReportDecl kReport{51, &kHeader, &kFooter};
//   Report report(kReport, {.page_number = page.ref(), .output_name = REPORT_DEVICE.ref()});
//   report.header()->Source(0, page.ref());

#include <cstdint>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "data/value.h"
#include "screen/picture.h"

namespace bramble {

struct ReportFieldDecl {
  uint16_t offset;                   // first byte in the line image (from 0)
  uint16_t width;                    // bytes (a picture's display width)
  const Picture* picture = nullptr;  // nullptr or a string picture: text
};

struct DetailDecl {
  std::string_view image;               // the bytes as written
  uint16_t lines = 1;                   // printed lines the image takes
  std::vector<ReportFieldDecl> fields;  // inside the image
};

struct ReportDecl {
  uint8_t page_length = 0;            // body lines per page; 0: no paging
  const DetailDecl* header = nullptr;  // page header, or none
  const DetailDecl* footer = nullptr;  // page footer, or none
};

// The variables a report names; a VarRef without storage is none.
struct ReportVars {
  VarRef line_number;  // set by the engine
  VarRef page_number;  // set by the engine
  VarRef output_name;  // STRING; none: the standard printer
};

class Report;

// A field of a line image as a variable.
class ReportVar {
 public:
  ReportVar(uint8_t* data, const ReportFieldDecl& decl) : data_(data), decl_(&decl) {}
  // Formatted through the picture (a string picture or none: the text,
  // cut or blank padded to the width).
  void Set(const Value& v) const;
  // Read back through the picture (numbers and dates become values again;
  // two-digit years are taken near today_year).
  Value Get(int today_year = 2000) const;
  // The field's bytes as they stand in the image.
  std::string Text() const { return std::string(reinterpret_cast<const char*>(data_), decl_->width); }

  const ReportVar& operator=(const Value& v) const {
    Set(v);
    return *this;
  }
  const ReportVar& operator=(std::string_view v) const { return *this = Value::Text(v); }
  const ReportVar& operator=(const char* v) const { return *this = Value::Text(v); }

 private:
  uint8_t* data_;
  const ReportFieldDecl* decl_;
};

// A detail of a report (or a free-standing one): its own copy of the line
// image, which its fields write into.
class ReportDetail {
 public:
  // report: the report it belongs to; nullptr for a free-standing detail,
  // which prints on the standard printer.
  explicit ReportDetail(const DetailDecl& decl, Report* report = nullptr);
  ReportDetail(const ReportDetail&) = delete;
  ReportDetail& operator=(const ReportDetail&) = delete;

  ReportVar field(size_t i);
  // Field i takes the value of source each time the detail is printed.
  void Source(size_t i, const VarRef& source);
  // Copies the sources into their fields (the engine does so before it
  // writes the image).
  void Fill();

  // The line image as it is written.
  std::string_view image() const {
    return std::string_view(reinterpret_cast<const char*>(image_.data()), image_length_);
  }
  uint16_t lines() const { return decl_.lines; }
  Report* report() const { return report_; }

 private:
  const DetailDecl& decl_;
  Report* report_;
  std::vector<uint8_t> image_;
  size_t image_length_;
  std::vector<VarRef> sources_;  // by field; no storage: none
};

// Checks that a detail's fields lie inside its image and are as wide as
// their pictures. Returns an empty text when they are, else what is wrong.
std::string_view CheckDetail(const DetailDecl& decl);

class ReportTarget;
class ReportOutput;

// A report and its open state. The engine (ReportOutput) opens, prints on
// and closes it.
class Report {
 public:
  Report(const ReportDecl& decl, const ReportVars& vars = {});
  // A report still open lets go of its output without a footer (a file is
  // closed and leaves the open-files list; a printer job stays open for
  // the next report or the end of the run).
  ~Report();
  Report(const Report&) = delete;
  Report& operator=(const Report&) = delete;

  // The page header and footer details (nullptr when the report has none).
  ReportDetail* header() { return header_.get(); }
  ReportDetail* footer() { return footer_.get(); }
  const ReportDecl& decl() const { return decl_; }
  const ReportVars& vars() const { return vars_; }
  bool is_open() const { return target_ != nullptr; }
  // Body lines printed on the current page.
  int body_lines() const { return body_lines_; }

 private:
  friend class ReportOutput;
  const ReportDecl& decl_;
  ReportVars vars_;
  std::unique_ptr<ReportDetail> header_, footer_;
  std::unique_ptr<ReportTarget> target_;  // the open output; none: closed
  ReportOutput* output_ = nullptr;         // the engine that opened it
  int body_lines_ = 0;
  bool final_footer_ = true;  // false for an output name that begins with '*'
};

}  // namespace bramble

#endif  // BRAMBLE_RUNTIME_REPORT_DETAIL_H_
