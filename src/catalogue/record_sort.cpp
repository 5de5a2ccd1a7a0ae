#include "catalogue/record_sort.h"

#include <algorithm>
#include <cstring>
#include <string_view>
#include <vector>

#include "catalogue/record_store_impl.h"

namespace quirval {

namespace {

// One sort run over one array: compares and exchanges elements through the
// working index (in place, or the temporary copy of an expanded array).
class Sorter {
 public:
  Sorter(RecordStore::Impl& store, StoreSlot& slot, const IndexView& index, bool descending, int keyStart,
         int keyLength)
      : store_(store),
        slot_(slot),
        index_(index),
        descending_(descending),
        keyStart_(static_cast<size_t>(std::max(keyStart, 1) - 1)),
        keyLength_(static_cast<size_t>(std::max(keyLength, 0))) {}

  void Sort(int count);

 private:
  // The key of an element; the record is reached through physicalPage
  // (expanded placement maps it there; an element without a record is not
  // mapped).
  std::string_view Key(int element, int physicalPage) {
    const IndexEntry entry = index_.Entry(static_cast<uint32_t>(element));
    if (entry.offset == 0 || keyStart_ >= entry.length) return {};
    const size_t length = std::min<size_t>(keyLength_, entry.length - keyStart_);
    const uint8_t* block = store_.DataBlock(slot_, entry.block, physicalPage);
    return std::string_view(reinterpret_cast<const char*>(block + entry.offset + keyStart_), length);
  }

  // Negative when a comes before b in the sort order, 0 when equal.
  int Compare(int a, int b) {
    if (a == b) return 0;
    const std::string_view keyA = Key(a, 0);
    const std::string_view keyB = Key(b, 1);
    const size_t common = std::min(keyA.size(), keyB.size());
    int order = common == 0 ? 0 : std::memcmp(keyA.data(), keyB.data(), common);  // unsigned bytes
    if (order == 0) order = keyA.size() < keyB.size() ? -1 : (keyA.size() > keyB.size() ? 1 : 0);
    return descending_ ? -order : order;
  }

  void SetOwner(const IndexEntry& entry, int element, int physicalPage) {
    if (entry.offset == 0) return;
    uint8_t* block = store_.DataBlock(slot_, entry.block, physicalPage);
    WriteWord(block + entry.offset - 2, static_cast<uint16_t>(element * kIndexEntryBytes));
  }

  void Exchange(int a, int b) {
    const IndexEntry entryA = index_.Entry(static_cast<uint32_t>(a));
    const IndexEntry entryB = index_.Entry(static_cast<uint32_t>(b));
    index_.SetEntry(static_cast<uint32_t>(a), entryB);
    index_.SetEntry(static_cast<uint32_t>(b), entryA);
    SetOwner(entryB, a, 0);
    SetOwner(entryA, b, 1);
  }

  // Partitions lo..hi-1 around its middle element; answers the pivot's
  // final place.
  int Partition(int lo, int hi);

  RecordStore::Impl& store_;
  StoreSlot& slot_;
  IndexView index_;
  bool descending_;
  size_t keyStart_;
  size_t keyLength_;
};

int Sorter::Partition(int lo, int hi) {
  const int pivot = (lo - 1 + hi) / 2;  // stays in place during the scans
  int i = lo - 1;
  int j = hi;
  int met = 0;
  for (;;) {
    bool stop = false;
    do {
      if (++i == j) stop = true;
    } while (!stop && Compare(i, pivot) <= 0);
    if (stop) {
      met = i;
      break;
    }
    do {
      if (--j == i) stop = true;
    } while (!stop && Compare(j, pivot) >= 0);
    if (stop) {
      met = j;
      break;
    }
    Exchange(i, j);
  }
  const int place = met > pivot ? met - 1 : met;
  if (place != pivot) Exchange(pivot, place);
  return place;
}

void Sorter::Sort(int count) {
  // Upper bounds (exclusive) of the parts still to sort; the left part of
  // every partition goes first.
  std::vector<int> pending{count + 1};
  int lo = 1;
  while (!pending.empty()) {
    const int hi = pending.back();
    if (hi - lo < 3) {
      if (hi - lo == 2 && Compare(lo, lo + 1) > 0) Exchange(lo, lo + 1);
      lo = hi + 1;
      pending.pop_back();
      continue;
    }
    pending.push_back(Partition(lo, hi));
  }
}

}  // namespace

void SortRecords(RecordStore& store, int count, int array, int order, int keyStart, int keyLength,
                 int& status) {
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
  Sorter sorter(impl, *slot, work.view, order == kSortDescending, keyStart, keyLength);
  if (count > 1) sorter.Sort(count);
  impl.CloseWorkingIndex(*slot, work);
  impl.OpenIndex(*slot);  // logical pages 0..3 back in the page frame
}

void SortRecords(int count, int array, int order, int keyStart, int keyLength, int& status) {
  SortRecords(Records(), count, array, order, keyStart, keyLength, status);
}

}  // namespace quirval
