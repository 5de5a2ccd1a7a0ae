#include "catalogue/record_sort.h"

#include <algorithm>
#include <cstdint>
#include <cstring>
#include <string>
#include <string_view>
#include <vector>

#include "catalogue/record_store_impl.h"

namespace quirval::catalogue {

namespace {

// The bytes of one piece of a key that the record holds.
std::string_view Piece(std::string_view record, const SortKeyPiece& piece) {
  const size_t start = static_cast<size_t>(std::max(piece.start, 1) - 1);
  if (start >= record.size() || piece.length <= 0) return {};
  return record.substr(start, static_cast<size_t>(piece.length));
}

// Where an element goes: the first eight bytes of its key as one number
// (big-endian, zero-padded), so most comparisons are one integer compare.
struct Placing {
  uint64_t head;
  uint32_t element;
  uint32_t tail;    // the slot of the key's bytes past the head
  uint16_t length;  // of the whole key
};

// One sort run over one array. Every key is read once (one record mapped at
// a time), the keys are ordered in plain memory, and then every element
// whose entry changes gets its new entry and its record's owner word.
class Sorter {
 public:
  Sorter(RecordStore::Impl& store, StoreSlot& slot, const IndexView& index, bool descending, const SortKey& key)
      : store_(store),
        slot_(slot),
        index_(index),
        descending_(descending),
        key_(key),
        keyLength_(static_cast<size_t>(std::max(key.Length(), 0))),
        tailLength_(keyLength_ > kHeadBytes ? keyLength_ - kHeadBytes : 0) {}

  void Sort(int count);

 private:
  static constexpr size_t kHeadBytes = 8;

  // The key of an element: read in place for a key of one piece, put
  // together in keyBytes_ for more (valid until the next call). An element
  // without a record, or one whose record ends before the key, has an
  // empty key.
  std::string_view Key(const IndexEntry& entry) {
    if (entry.offset == 0) return {};
    const uint8_t* block = store_.DataBlock(slot_, entry.block, 0);
    const std::string_view record(reinterpret_cast<const char*>(block + entry.offset), entry.length);
    if (key_.count == 1) return Piece(record, key_.pieces[0]);
    keyBytes_.clear();
    for (int i = 0; i < key_.count; ++i) keyBytes_ += Piece(record, key_.pieces[i]);
    return keyBytes_;
  }

  void ReadKeys(int count);
  // Bytes as unsigned values; a key that is the start of a longer one comes
  // first. Zero padding decides nothing the lengths would not: padded keys
  // differ only where the real bytes differ or the longer key goes on with
  // a non-zero byte. Equal keys keep their order.
  bool Before(const Placing& a, const Placing& b) const;
  void Place(int count);

  void SetOwner(const IndexEntry& entry, int element) {
    if (entry.offset == 0) return;
    uint8_t* block = store_.DataBlock(slot_, entry.block, 0);
    WriteWord(block + entry.offset - 2, static_cast<uint16_t>(element * kIndexEntryBytes));
  }

  RecordStore::Impl& store_;
  StoreSlot& slot_;
  IndexView index_;
  bool descending_;
  SortKey key_;
  size_t keyLength_;
  std::string keyBytes_;
  size_t tailLength_;               // key bytes past the head, zero-padded per slot
  std::vector<IndexEntry> entries_;  // elements 1..count as they were
  std::vector<Placing> order_;
  // One slot per run of equal tails in element order (a recursive listing
  // holds a directory's files together, all with the same path).
  std::vector<uint8_t> tails_;
};

void Sorter::ReadKeys(int count) {
  entries_.resize(static_cast<size_t>(count));
  order_.resize(static_cast<size_t>(count));
  tails_.clear();
  std::vector<uint8_t> tail(tailLength_);
  uint32_t slots = 0;
  for (int k = 0; k < count; ++k) {
    const IndexEntry entry = index_.Entry(static_cast<uint32_t>(k + 1));
    entries_[static_cast<size_t>(k)] = entry;
    const std::string_view key = Key(entry);
    uint64_t head = 0;
    for (size_t i = 0; i < kHeadBytes; ++i) {
      head = head << 8 | (i < key.size() ? static_cast<uint8_t>(key[i]) : 0);
    }
    if (tailLength_ != 0) {
      std::fill(tail.begin(), tail.end(), 0);
      if (key.size() > kHeadBytes) std::memcpy(tail.data(), key.data() + kHeadBytes, key.size() - kHeadBytes);
      if (slots == 0 || !std::equal(tail.begin(), tail.end(), tails_.end() - static_cast<ptrdiff_t>(tailLength_))) {
        tails_.insert(tails_.end(), tail.begin(), tail.end());
        ++slots;
      }
    }
    order_[static_cast<size_t>(k)] =
        Placing{head, static_cast<uint32_t>(k + 1), slots == 0 ? 0 : slots - 1, static_cast<uint16_t>(key.size())};
  }
}

bool Sorter::Before(const Placing& a, const Placing& b) const {
  int order = a.head < b.head ? -1 : (a.head > b.head ? 1 : 0);
  if (order == 0 && a.tail != b.tail) {
    order = std::memcmp(&tails_[a.tail * tailLength_], &tails_[b.tail * tailLength_], tailLength_);
  }
  if (order == 0) order = a.length < b.length ? -1 : (a.length > b.length ? 1 : 0);
  if (order == 0) return a.element < b.element;
  return descending_ ? order > 0 : order < 0;
}

void Sorter::Place(int count) {
  for (int k = 1; k <= count; ++k) {
    const IndexEntry& moved = entries_[order_[static_cast<size_t>(k - 1)].element - 1];
    if (moved == entries_[static_cast<size_t>(k - 1)]) continue;
    index_.SetEntry(static_cast<uint32_t>(k), moved);
    SetOwner(moved, k);
  }
}

void Sorter::Sort(int count) {
  ReadKeys(count);
  std::sort(order_.begin(), order_.end(), [this](const Placing& a, const Placing& b) { return Before(a, b); });
  Place(count);
}

}  // namespace

void SortRecords(RecordStore& store, int count, int array, int order, int keyStart, int keyLength,
                 int& status) {
  SortRecords(store, count, array, order, SortKey(keyStart, keyLength), status);
}

void SortRecords(RecordStore& store, int count, int array, int order, const SortKey& key, int& status) {
  RecordStore::Impl& impl = store.Internals();
  StoreSlot* slot = impl.UsableSlot(array);
  if (slot == nullptr) {
    status = kStoreNotAllocated;
    return;
  }
  if (count > slot->Capacity()) {
    status = kStoreBadElement;
    return;
  }
  WorkingIndex work;
  status = impl.OpenWorkingIndex(*slot, work);
  if (status != kStoreOk) return;
  Sorter sorter(impl, *slot, work.view, order == kSortDescending, key);
  if (count > 1) sorter.Sort(count);
  // The sort may place a record anywhere up to count.
  if (count > 0) slot->highestUsed = std::max(slot->highestUsed, static_cast<uint16_t>(count));
  impl.CloseWorkingIndex(*slot, work);
  impl.OpenIndex(*slot);  // logical pages 0..3 back in the page frame
}

}  // namespace quirval::catalogue
