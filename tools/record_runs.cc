/*
 * Collects fixed-size records, then hands them back one at a time, sorted or in the order they
 * came. Add fills an in-memory store; when that reaches its limit, WriteRun appends its contents
 * to a temporary file as a run and empties it. StartReading ends the adding, and Next then walks
 * either the store itself, when no run was written, or the file through buffered cursors kept in a
 * heap. The first file error stays in error_ and stops both adding and reading.
 */
#include "tools/record_runs.h"

#include <algorithm>
#include <array>
#include <bit>
#include <cstring>
#include <limits>
#include <numeric>

namespace bramble::dbtools {

// The records held in memory, each padded with zeros to a multiple of eight
// bytes (the stride), one after another.
class RecordRuns::Store {
 public:
  virtual ~Store() = default;
  virtual void Reserve(size_t records) = 0;
  virtual void Add(const uint8_t* record, size_t size) = 0;
  virtual size_t size() const = 0;
  virtual const uint8_t* data() const = 0;
  // Puts the records in ascending byte order.
  virtual void Sort() = 0;
  // Empties the store, keeping its memory for the next run.
  virtual void Clear() = 0;
  // Empties the store and gives its memory back.
  virtual void Release() = 0;
};

namespace {

// Bytes of the reading buffers when the runs are read back.
constexpr size_t kReadMemory = size_t{1} << 20;

// Makes the first byte in memory the most significant, so that numeric order equals byte order:
// the bytes 01 00 ... must sort after 00 FF ..., though a plain little-endian load ranks them the
// other way.
uint64_t BigEndian(uint64_t word) {
  if constexpr (std::endian::native == std::endian::little) return __builtin_bswap64(word);
  return word;
}

// Records of up to 8 x W bytes as arrays of W words, sorted in place by
// comparing the words as big-endian numbers, which orders them as their
// bytes.
template <size_t W>
class WordStore final : public RecordRuns::Store {
 public:
  using Record = std::array<uint64_t, W>;
  static_assert(sizeof(Record) == 8 * W);

  void Reserve(size_t records) override { records_.reserve(records); }
  void Add(const uint8_t* record, size_t size) override {
    // The zeroed words supply the padding, so it cannot decide a comparison between records. size
    // must not exceed 8 x W.
    Record r{};
    std::memcpy(r.data(), record, size);
    records_.push_back(r);
  }
  size_t size() const override { return records_.size(); }
  const uint8_t* data() const override { return reinterpret_cast<const uint8_t*>(records_.data()); }
  void Sort() override {
    if (!std::is_sorted(records_.begin(), records_.end(), Less{})) std::sort(records_.begin(), records_.end(), Less{});
  }
  void Clear() override { records_.clear(); }
  void Release() override { std::vector<Record>().swap(records_); }

 private:
  struct Less {
    bool operator()(const Record& a, const Record& b) const {
      for (size_t k = 0; k < W; ++k)
        if (a[k] != b[k]) return BigEndian(a[k]) < BigEndian(b[k]);
      return false;
    }
  };
  std::vector<Record> records_;
};

// Longer records as bytes, sorted through an index.
class ByteStore final : public RecordRuns::Store {
 public:
  explicit ByteStore(size_t stride) : stride_(stride) {}

  void Reserve(size_t records) override { bytes_.reserve(records * stride_); }
  void Add(const uint8_t* record, size_t size) override {
    const size_t at = bytes_.size();
    bytes_.resize(at + stride_, 0);
    std::memcpy(&bytes_[at], record, size);
  }
  size_t size() const override { return bytes_.size() / stride_; }
  const uint8_t* data() const override { return bytes_.data(); }
  void Sort() override {
    auto less = [&](size_t a, size_t b) { return std::memcmp(&bytes_[a * stride_], &bytes_[b * stride_], stride_) < 0; };
    std::vector<size_t> order(size());
    std::iota(order.begin(), order.end(), size_t{0});
    if (std::is_sorted(order.begin(), order.end(), less)) return;
    std::sort(order.begin(), order.end(), less);
    std::vector<uint8_t> sorted(bytes_.size());
    for (size_t i = 0; i < order.size(); ++i) std::memcpy(&sorted[i * stride_], &bytes_[order[i] * stride_], stride_);
    bytes_.swap(sorted);
  }
  void Clear() override { bytes_.clear(); }
  void Release() override { std::vector<uint8_t>().swap(bytes_); }

 private:
  size_t stride_;
  std::vector<uint8_t> bytes_;
};

// Picks at run time among types fixed at compile time: the constructor passes W as 0 to 7, so 1 to
// 8 words select the matching WordStore and longer records get ByteStore. A 20-byte record has 3
// words and gets WordStore<3>.
template <size_t... W>
std::unique_ptr<RecordRuns::Store> MakeStore(size_t words, std::index_sequence<W...>) {
  std::unique_ptr<RecordRuns::Store> store;
  ((words == W + 1 ? (store = std::make_unique<WordStore<W + 1>>(), 0) : 0), ...);
  if (!store) store = std::make_unique<ByteStore>(words * 8);
  return store;
}

}  // namespace

// A size of 13 gives a stride of (13 + 7) / 8 * 8 = 16. A record_size of 0 counts as 1, which
// keeps the stride, a divisor later, above zero. The initializers build on each other, so the
// members' declaration order matters.
RecordRuns::RecordRuns(ScratchSpace* space, size_t record_size, size_t memory, Order order)
    : space_(space), size_(std::max<size_t>(1, record_size)), stride_((size_ + 7) / 8 * 8), memory_(memory),
      order_(order), store_(MakeStore(stride_ / 8, std::make_index_sequence<8>{})) {}

RecordRuns::~RecordRuns() = default;

bool RecordRuns::Add(const uint8_t* record) {
  if (error_ != 0 || reading_) return false;
  // With memory 100 and stride 16 a run holds 6 records; a limit below one stride still allows
  // one. Without a space the limit is out of reach, so WriteRun is not called and space_ is not
  // dereferenced.
  const size_t held = space_ ? std::max<size_t>(1, memory_ / stride_) : std::numeric_limits<size_t>::max();
  if (space_ && store_->size() == 0 && runs_.empty()) store_->Reserve(held);
  store_->Add(record, size_);
  ++count_;
  return store_->size() < held || WriteRun();
}

bool RecordRuns::WriteRun() {
  if (order_ == Order::kSorted) store_->Sort();
  if (!file_) {
    if (int rc = space_->Create(&file_); rc != 0) {
      error_ = rc;
      return false;
    }
  }
  const size_t bytes = store_->size() * stride_;
  if (int rc = file_->file().WriteAt(file_end_, store_->data(), bytes); rc != 0) {
    error_ = rc;
    return false;
  }
  runs_.push_back({file_end_, store_->size()});
  file_end_ += bytes;
  store_->Clear();
  return true;
}

bool RecordRuns::StartReading() {
  if (!reading_) {
    reading_ = true;
    if (error_ != 0) return false;
    if (runs_.empty()) {
      if (order_ == Order::kSorted) store_->Sort();
    } else {
      // The store holds what came after the last full run, and is empty when the count was an
      // exact multiple of the run length. Its memory goes back before the read buffers are
      // allocated.
      if (store_->size() > 0 && !WriteRun()) return false;
      store_->Release();
    }
  }
  if (error_ != 0) return false;
  memory_at_ = 0;
  if (runs_.empty()) return true;
  // Records added in order are one stretch of the file; sorted runs are
  // merged, each with its share of the reading buffers.
  cursors_.clear();
  heap_.clear();
  pending_ = false;
  const size_t budget = std::max(stride_, std::min(memory_, kReadMemory));
  if (order_ == Order::kAsAdded) {
    cursors_.push_back({0, count_, {}, 0, budget / stride_});
  } else {
    // With many runs the division can reach zero, yet a cursor must read at least one record to
    // advance. A 1 MiB budget, 10 runs and stride 16 give 1048576 / 10 / 16 = 6553 records per
    // read.
    const size_t per_run = std::max<size_t>(1, budget / runs_.size() / stride_);
    for (const auto& [offset, count] : runs_) cursors_.push_back({offset, count, {}, 0, per_run});
  }
  for (size_t i = 0; i < cursors_.size(); ++i) {
    if (!Refill(cursors_[i])) return false;
    if (!cursors_[i].buffer.empty()) heap_.push_back(i);
  }
  std::make_heap(heap_.begin(), heap_.end(), [&](size_t a, size_t b) { return std::memcmp(Head(a), Head(b), size_) > 0; });
  return true;
}

const uint8_t* RecordRuns::Head(size_t cursor) const {
  const Cursor& c = cursors_[cursor];
  return c.buffer.data() + c.at;
}

// Loads the next records of one cursor and steps it past them. With nothing remaining it succeeds
// with an empty buffer, which the callers take as the end of the run; a short read counts as a
// failure.
bool RecordRuns::Refill(Cursor& c) {
  const size_t n = static_cast<size_t>(std::min<uint64_t>(c.remaining, c.per_read));
  c.buffer.resize(n * stride_);
  c.at = 0;
  if (n == 0) return true;
  size_t got = 0;
  if (int rc = file_->file().ReadAt(c.next, c.buffer.data(), c.buffer.size(), &got); rc != 0 || got != c.buffer.size()) {
    error_ = rc != 0 ? rc : dos::kReadFault;
    c.buffer.clear();
    return false;
  }
  c.next += c.buffer.size();
  c.remaining -= n;
  return true;
}

const uint8_t* RecordRuns::Next() {
  if (!reading_ || error_ != 0) return nullptr;
  if (runs_.empty()) {
    if (memory_at_ == store_->size()) return nullptr;
    return store_->data() + memory_at_++ * stride_;
  }
  return NextMerged();
}

const uint8_t* RecordRuns::NextMerged() {
  auto greater = [&](size_t a, size_t b) { return std::memcmp(Head(a), Head(b), size_) > 0; };
  // The cursor of the record handed out last moves on only now, so that
  // the record stayed valid until this call.
  if (pending_) {
    pending_ = false;
    const size_t i = heap_.back();
    heap_.pop_back();
    Cursor& c = cursors_[i];
    c.at += stride_;
    if (c.at == c.buffer.size() && !Refill(c)) return nullptr;
    if (c.at < c.buffer.size()) {
      heap_.push_back(i);
      std::push_heap(heap_.begin(), heap_.end(), greater);
    }
  }
  if (heap_.empty()) return nullptr;
  // pop_heap moves the cursor with the least head to the back, where the next call finds it. If
  // the heads are 3 and 5 and the first run continues with 7, pushing it back puts 5 in front.
  std::pop_heap(heap_.begin(), heap_.end(), greater);
  pending_ = true;
  return Head(heap_.back());
}

}  // namespace bramble::dbtools
