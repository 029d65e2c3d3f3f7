#ifndef BRAMBLE_APP_LINE_IMAGE_H_
#define BRAMBLE_APP_LINE_IMAGE_H_

// Builds the line image of a report detail piece by piece, so that a
// layout reads as its columns: texts and control bytes as written, blanks
// up to a column, and fields as blank places of their width, each field
// recorded at the offset it lands on.
//
//   LineImage img;
//   img.Field(8, &kDate).To(11).Field(4).Text("\n\r\r");

#include <string>
#include <string_view>
#include <vector>

#include "runtime/report_detail.h"

namespace bramble {

class LineImage {
 public:
  LineImage& Text(std::string_view text) {
    image_ += text;
    return *this;
  }
  // Blanks up to column col (from 1) of the line being written, counted
  // from its last CR or LF; nothing when the line is already there.
  LineImage& To(int col) {
    const size_t start = image_.find_last_of("\r\n");
    const size_t at = start == std::string::npos ? image_.size() : image_.size() - start - 1;
    if (static_cast<size_t>(col - 1) > at) image_.append(static_cast<size_t>(col - 1) - at, ' ');
    return *this;
  }
  LineImage& Field(int width, const Picture* picture = nullptr) {
    fields_.push_back({static_cast<uint16_t>(image_.size()), static_cast<uint16_t>(width), picture});
    image_.append(static_cast<size_t>(width), ' ');
    return *this;
  }

  const std::string& image() const { return image_; }
  const std::vector<ReportFieldDecl>& fields() const { return fields_; }

 private:
  std::string image_;
  std::vector<ReportFieldDecl> fields_;
};

}  // namespace bramble

#endif  // BRAMBLE_APP_LINE_IMAGE_H_
