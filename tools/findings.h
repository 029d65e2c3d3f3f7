#ifndef BRAMBLE_TOOLS_FINDINGS_H_
#define BRAMBLE_TOOLS_FINDINGS_H_

// The violations found in one file, one text each. A badly damaged file
// can yield thousands; only the first `limit` are kept, the rest counted.

#include <string>
#include <vector>

namespace bramble::dbtools {

class Findings {
 public:
  explicit Findings(size_t limit = 50) : limit_(limit) {}

  void Add(std::string text) {
    ++total_;
    if (lines_.size() < limit_) lines_.push_back(std::move(text));
  }

  // Adds other's findings after these, as if each had been added here in
  // turn: its kept texts while there is room, the rest counted. Exact when
  // other keeps at least as many texts as this does.
  void Append(const Findings& other) {
    for (const std::string& line : other.lines_) Add(line);
    total_ += other.dropped();
  }
  // Forgets everything found so far.
  void Clear() {
    total_ = 0;
    lines_.clear();
  }

  size_t limit() const { return limit_; }
  bool empty() const { return total_ == 0; }
  size_t total() const { return total_; }
  // The kept texts, in the order found.
  const std::vector<std::string>& lines() const { return lines_; }
  // How many were found beyond the kept ones.
  size_t dropped() const { return total_ - lines_.size(); }

 private:
  size_t limit_;
  size_t total_ = 0;
  std::vector<std::string> lines_;
};

}  // namespace bramble::dbtools

#endif  // BRAMBLE_TOOLS_FINDINGS_H_
