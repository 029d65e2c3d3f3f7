/*
 * Gives each detail a writable copy of its declared line image and formats field values into it.
 * Source only records where a value lives; Fill loads it when called and writes it through
 * ReportVar::Set, after which image() yields the bytes to print.
 */
#include "runtime/report_detail.h"

#include <algorithm>
#include <cstring>

#include "runtime/report_output.h"
#include "runtime/report_target.h"

namespace bramble {
namespace {

bool Formats(const Picture* p) { return p != nullptr && !p->is_string(); }

}  // namespace

void ReportVar::Set(const Value& v) const {
  if (Formats(decl_->picture)) {
    const std::string text = FormatPicture(v, *decl_->picture);
    // Blanks go in first, so that a shorter text leaves nothing of the previous value behind; a
    // longer one is cut at the width.
    std::memset(data_, ' ', decl_->width);
    std::memcpy(data_, text.data(), std::min<size_t>(text.size(), decl_->width));
    return;
  }
  Assign(VarRef::String(data_, decl_->width), v);
}

Value ReportVar::Get(int today_year) const {
  if (Formats(decl_->picture)) return ReadPicture(Text(), *decl_->picture, today_year);
  return Value::VarText(Text());
}

ReportDetail::ReportDetail(const DetailDecl& decl, Report* report)
    : decl_(decl), report_(report), image_(decl.image.begin(), decl.image.end()), sources_(decl.fields.size()) {
  // Room for every field, so that a wrong declaration (CheckDetail tells)
  // cannot write past the image.
  size_t end = image_.size();
  for (const ReportFieldDecl& f : decl_.fields) end = std::max<size_t>(end, f.offset + f.width);
  // A field at offset 8 of width 4 in a 10-byte image makes the buffer 12 bytes, yet image() still
  // gives 10. Resizing later would invalidate the pointers that ReportVar objects hold.
  image_.resize(end, ' ');
  image_length_ = decl.image.size();
}

ReportVar ReportDetail::field(size_t i) {
  const ReportFieldDecl& f = decl_.fields.at(i);
  return ReportVar(image_.data() + f.offset, f);
}

std::string_view CheckDetail(const DetailDecl& decl) {
  for (const ReportFieldDecl& f : decl.fields) {
    if (f.offset + f.width > decl.image.size()) return "a field lies outside the line image";
    if (f.picture != nullptr && f.picture->width != f.width) return "a field is not as wide as its picture";
  }
  return {};
}

void ReportDetail::Source(size_t i, const VarRef& source) { sources_.at(i) = source; }

void ReportDetail::Fill() {
  for (size_t i = 0; i < sources_.size(); ++i) {
    // A field without a source keeps what was last assigned to it.
    if (sources_[i].data != nullptr) field(i).Set(Load(sources_[i]));
  }
}

Report::Report(const ReportDecl& decl, const ReportVars& vars) : decl_(decl), vars_(vars) {
  if (decl.header) header_ = std::make_unique<ReportDetail>(*decl.header, this);
  if (decl.footer) footer_ = std::make_unique<ReportDetail>(*decl.footer, this);
}

Report::~Report() {
  // This runs before the members are destroyed, so the engine still finds the target and the
  // details in place.
  if (output_ != nullptr) output_->Abandon(*this);
}

}  // namespace bramble
