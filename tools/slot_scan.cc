/*
 * Checks a data file's slots against its header and gathers the key entries its records call for.
 * Run first has WalkChain follow the deleted chain into sorted runs, then reads the slots in
 * ascending order and merges them with those runs, so no table of slots is held in memory. The
 * same pass builds each key's value and stores it with the record number in that key's RunsSource.
 * These sources outlive Run: Expected hands one out, Failure explains a reading that ended early,
 * Release frees it. Faults in the file's contents become findings; a failed read or scratch file
 * ends the scan.
 */
#include "tools/slot_scan.h"

#include <algorithm>

#include "data/dictionary.h"
#include "tools/unit_reader.h"

namespace bramble::dbtools {

namespace {

using std::to_string;

// Bytes of slots read at a time in the pass over the file.
constexpr size_t kStreamBlock = size_t{256} << 10;
// The chain's walk reads slots here and there: blocks of this many bytes,
// this many of them kept.
constexpr size_t kChainBlock = size_t{16} << 10;
constexpr size_t kChainBlocks = 32;

// The width of a whole value: components of 4 and 10 bytes give 14, so an entry with its record
// number takes 18.
size_t ValueLength(const KeyDesc& key) {
  size_t n = 0;
  for (const KeyComponent& c : key.components) n += c.width;
  return n;
}

}  // namespace

// The sorted runs of a key's entries: value, then record number big-endian.
class SlotScan::RunsSource final : public PairSource {
 public:
  // The number's high byte comes first so that byte order agrees with number order: 255 is 00 00
  // 00 FF and 256 is 00 00 01 00.
  RunsSource(ScratchSpace* space, size_t value_length, size_t memory)
      : runs(space, value_length + 4, memory, RecordRuns::Order::kSorted), length_(value_length) {}

  bool Next(PairRef* next) override {
    // Reading starts with the first call, because entries are still being added until the scan is
    // done.
    if (!started_) {
      started_ = true;
      if (!runs.StartReading()) return false;
    }
    const uint8_t* r = runs.Next();
    if (!r) return false;
    *next = {{r, length_}, Be32(r + length_)};
    return true;
  }
  bool Restart() override {
    // Without this mark the following Next would start the reading a second time.
    started_ = true;
    return runs.StartReading();
  }

  RecordRuns runs;
  std::vector<uint8_t> value;  // the value being built
  std::vector<uint8_t> pair;   // the pair being added

 private:
  size_t length_;
  bool started_ = false;
};

// The memory is split evenly between the chain's members and the keys: with three keys each run
// gets a quarter. The file and handle are held by reference and must outlive the scan.
SlotScan::SlotScan(const DataFile& file, File& handle, ScratchSpace* space, size_t memory)
    : file_(file), handle_(handle), space_(space), share_(memory / (file.keys.size() + 1)),
      slots_(file.ReadableSlots()) {}

// Defined here because destroying expected_ needs the complete RunsSource, which the header only
// declares.
SlotScan::~SlotScan() = default;

PairSource* SlotScan::Expected(size_t k) { return k < expected_.size() ? expected_[k].get() : nullptr; }

// Also 0 for a key that was not built or has been released, so ask before Release.
int SlotScan::Failure(size_t k) const {
  return k < expected_.size() && expected_[k] ? expected_[k]->runs.error() : 0;
}

void SlotScan::Release(size_t k) {
  if (k < expected_.size()) expected_[k].reset();
}

// The chain is walked before the pass over the slots, its members kept in
// sorted runs, so that the pass can tell each deleted slot whether the
// chain holds it. Without a cycle the walk meets every slot at most once;
// a walk that goes on past the number of slots must be in a cycle.
ScanFailure SlotScan::WalkChain(RecordRuns* members, Findings* chain) {
  const DataHeader& h = file_.header;
  UnitReader slots(handle_, h.data_offset, h.slot_length, std::max<size_t>(1, kChainBlock / h.slot_length),
                   kChainBlocks);
  uint64_t length = 0;
  bool whole = true;  // the chain ended at 0
  uint8_t member[4];
  for (uint32_t n = h.free_head; n != 0;) {
    // Both limits are tested before the slot is read, since a link may hold any number; 0 has
    // already ended the loop.
    if (n > h.record_count) {
      chain->Add("deleted chain reaches record " + to_string(n) + ", beyond the record count " +
                 to_string(h.record_count));
    } else if (n > slots_) {
      chain->Add("deleted chain reaches record " + to_string(n) + ", past the end of the file");
    } else {
      const uint8_t* slot = slots.Unit(n - 1);
      if (!slot) return {slots.error(), 0};
      if (!(slot[0] & slot_status::kDeleted)) {
        chain->Add("record " + to_string(n) + " is on the deleted chain but not deleted");
      } else if (length == slots_) {
        // With slots_ slots already counted, this link must lead to one met before: in a file of 3
        // slots a fourth member can only be a repeat.
        ScanFailure failure;
        const uint32_t start = CycleStart(h.free_head, &failure);
        if (failure.any()) return failure;
        chain->Add("deleted chain runs in a cycle at record " + to_string(start));
      } else {
        // Stored big-endian so that the runs give the members back in ascending record order,
        // which the merge in Run relies on.
        PutBe32(member, n);
        if (!members->Add(member)) return {0, members->error()};
        ++length;
        // A deleted slot keeps the next record number in the four bytes after its status.
        n = Le32(slot + 1);
        continue;
      }
    }
    whole = false;
    break;
  }
  // The count is compared only when the chain reached 0; a walk cut short has no full length to
  // compare.
  if (whole && length != h.deleted_count)
    chain->Add("deleted chain holds " + to_string(length) + " slots, the deleted count is " +
               to_string(h.deleted_count));
  return {};
}

// The first slot of the chain that the walk meets a second time. Every slot
// the walk meets is a deleted one inside the file, so the steps are safe.
uint32_t SlotScan::CycleStart(uint32_t head, ScanFailure* failure) {
  const DataHeader& h = file_.header;
  UnitReader slots(handle_, h.data_offset, h.slot_length, 1, 2 * kChainBlocks);
  // Once a read has failed, each step returns head without reading and the loops stop, so the
  // caller must test failure before using the result.
  auto next = [&](uint32_t n) -> uint32_t {
    const uint8_t* slot = failure->any() ? nullptr : slots.Unit(n - 1);
    if (!slot) {
      failure->data_file = slots.error() ? slots.error() : dos::kReadFault;
      return head;
    }
    return Le32(slot + 1);
  };
  // fast takes two steps for each one of slow, so they meet inside the cycle. For the links 1, 2,
  // 3, 4, 2 slow goes 2, 3, 4 while fast goes 3, 2, 4, and they meet at 4.
  uint32_t slow = next(head), fast = next(next(head));
  while (slow != fast && !failure->any()) {
    slow = next(slow);
    fast = next(next(fast));
  }
  // The cycle's entry is as many steps from the head as from the meeting point, apart from whole
  // rounds: in the example 1 and 4 both step to 2.
  slow = head;
  while (slow != fast && !failure->any()) {
    slow = next(slow);
    fast = next(fast);
  }
  return slow;
}

ScanFailure SlotScan::Run(Findings* f) {
  const DataHeader& h = file_.header;
  const uint64_t expected_size = uint64_t{h.data_offset} + uint64_t{h.record_count} * h.slot_length;
  if (file_.file_size != expected_size)
    f->Add("file size " + to_string(file_.file_size) + " does not match data offset " + to_string(h.data_offset) +
           " + " + to_string(h.record_count) + " records x " + to_string(h.slot_length) + " bytes = " +
           to_string(expected_size));

  // Findings on the chain are kept apart so that they follow those on single slots in the report.
  Findings chain(f->limit()), off_chain(f->limit());
  RecordRuns members(space_, 4, share_, RecordRuns::Order::kSorted);
  if (ScanFailure failure = WalkChain(&members, &chain); failure.any()) return failure;
  if (!members.StartReading()) return {0, members.error()};

  const size_t keys = file_.keys.size();
  std::vector<std::string> key_errors(keys);
  for (const KeyDesc& key : file_.keys) {
    auto source = std::make_unique<RunsSource>(space_, ValueLength(key), share_);
    source->pair.resize(ValueLength(key) + 4);
    expected_.push_back(std::move(source));
  }

  const size_t slot_length = h.slot_length;
  const size_t record_length = file_.record_length();
  // At least one slot, even if a slot is longer than the block; slots of 100 bytes give 2621 a
  // block.
  const uint32_t per_block = static_cast<uint32_t>(std::max<size_t>(1, kStreamBlock / slot_length));
  std::vector<uint8_t> block;
  const uint8_t* member = members.Next();
  uint32_t first = 0, last = 0;
  constexpr uint8_t kKnown = slot_status::kAdded | slot_status::kChanged | slot_status::kDeleted | slot_status::kHeld;
  for (uint32_t start = 1; start <= slots_; start += per_block) {
    // The last block may be short: with 2621 slots a block and 3000 in all, the second starts at
    // 2622 and takes 379.
    const uint32_t count = std::min(per_block, slots_ - start + 1);
    block.resize(size_t{count} * slot_length);
    size_t got = 0;
    if (int rc = ReadFully(handle_, file_.SlotOffset(start), block.data(), block.size(), &got); rc != 0)
      return {rc, 0};
    if (got != block.size()) return {dos::kReadFault, 0};  // the file shrank while it was read
    for (uint32_t i = 0; i < count; ++i) {
      const uint32_t n = start + i;
      const uint8_t* slot = &block[size_t{i} * slot_length];
      const uint8_t status = slot[0];
      if (status & ~kKnown) f->Add("record " + to_string(n) + ": status " + to_string(status) + " has unknown bits");
      // Slots and members both ascend, so the members below n are done with. A member that a cycle
      // put in twice is passed over in the same way.
      if (status & slot_status::kDeleted) {
        while (member && Be32(member) < n) member = members.Next();
        if (!member || Be32(member) != n) off_chain.Add("deleted record " + to_string(n) + " is not on the deleted chain");
        continue;
      }
      if (!(status & slot_status::kAdded))
        f->Add("record " + to_string(n) + ": status " + to_string(status) + " is neither live nor deleted");
      // Records count from 1, so 0 can stand for no live record yet.
      if (first == 0) first = n;
      last = n;
      for (size_t k = 0; k < keys; ++k) {
        RunsSource* source = expected_[k].get();
        if (!source) continue;
        const KeyDesc& key = file_.keys[k];
        bool is_null = false;
        std::string error = BuildKeyValue(key, {slot + kSlotPrefixSize, record_length}, &source->value, &is_null);
        if (!error.empty()) {
          key_errors[k] = "key " + PrintableKey({reinterpret_cast<const uint8_t*>(key.name.data()), key.name.size()}) +
                          ": " + error + "; its entries are not compared with the records";
          // Dropping the source makes later records skip this key, so only its first error is
          // kept.
          expected_[k].reset();
          continue;
        }
        if (is_null && !(key.flags & key_flag::kNulls)) continue;
        std::copy(source->value.begin(), source->value.end(), source->pair.begin());
        PutBe32(source->pair.data() + source->value.size(), n);
        if (!source->runs.Add(source->pair.data())) return {0, source->runs.error()};
      }
    }
  }
  // This must come before off_chain is passed on: a failed reading ends the members early, and the
  // deleted slots after that point would be reported as missing from the chain.
  if (members.error() != 0) return {0, members.error()};

  f->Append(chain);
  f->Append(off_chain);
  if (h.first_live != first)
    f->Add("first live record is " + to_string(h.first_live) + ", expected " + to_string(first));
  if (h.last_live != last)
    f->Add("last live record is " + to_string(h.last_live) + ", expected " + to_string(last));
  for (const std::string& error : key_errors)
    if (!error.empty()) f->Add(error);
  return {};
}

}  // namespace bramble::dbtools
