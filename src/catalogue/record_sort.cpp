#include "catalogue/record_sort.h"

#include <algorithm>
#include <cstring>
#include <string>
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
    return Order(Key(a, 0), Key(b, 1));
  }

  // Where element sits against the pivot's key (negative: before it).
  int CompareToPivot(int element) { return Order(Key(element, 0), pivot_); }

  // Bytes as unsigned values; a key that is the start of a longer one comes
  // first.
  int Order(std::string_view keyA, std::string_view keyB) const {
    const size_t common = std::min(keyA.size(), keyB.size());
    int order = common == 0 ? 0 : std::memcmp(keyA.data(), keyB.data(), common);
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

  // Exchanges the runs of count elements starting at a and at b.
  void ExchangeRuns(int a, int b, int count) {
    for (int k = 0; k < count; ++k) Exchange(a + k, b + k);
  }

  struct Range {
    int first, last;  // element numbers, both included
  };
  // Puts first..last in three parts around the key of its middle element:
  // before it, equal to it, after it. Answers the outer two, still to sort.
  void Partition(const Range& range, Range& before, Range& after);

  RecordStore::Impl& store_;
  StoreSlot& slot_;
  IndexView index_;
  bool descending_;
  size_t keyStart_;
  size_t keyLength_;
  std::string pivot_;  // the key every element of a partition is held against
};

// Equal keys gather at both ends during the scan and move to the middle
// afterwards, so a run of equal keys is finished in one pass instead of
// one element per pass; elements are exchanged only when out of place.
void Sorter::Partition(const Range& range, Range& before, Range& after) {
  pivot_.assign(Key((range.first + range.last) / 2, 0));
  int equalLow = range.first, low = range.first;  // first..equalLow-1 equal, ..low-1 before
  int high = range.last, equalHigh = range.last;  // high+1.. after, equalHigh+1..last equal
  for (;;) {
    for (; low <= high; ++low) {
      const int order = CompareToPivot(low);
      if (order > 0) break;
      if (order == 0) {
        if (equalLow != low) Exchange(equalLow, low);
        ++equalLow;
      }
    }
    for (; low <= high; --high) {
      const int order = CompareToPivot(high);
      if (order < 0) break;
      if (order == 0) {
        if (equalHigh != high) Exchange(high, equalHigh);
        --equalHigh;
      }
    }
    if (low > high) break;
    Exchange(low++, high--);
  }
  const int lowEqual = equalLow - range.first, lowBefore = low - equalLow;
  const int highAfter = equalHigh - high, highEqual = range.last - equalHigh;
  const int lowRun = std::min(lowEqual, lowBefore);
  ExchangeRuns(range.first, low - lowRun, lowRun);
  const int highRun = std::min(highAfter, highEqual);
  ExchangeRuns(low, range.last - highRun + 1, highRun);
  before = Range{range.first, range.first + lowBefore - 1};
  after = Range{range.last - highAfter + 1, range.last};
}

void Sorter::Sort(int count) {
  // The larger part waits while the smaller one is sorted, so no more parts
  // than about log2(count) ever wait.
  std::vector<Range> pending;
  Range range{1, count};
  for (;;) {
    const int size = range.last - range.first + 1;
    if (size == 2 && Compare(range.first, range.last) > 0) Exchange(range.first, range.last);
    if (size <= 2) {
      if (pending.empty()) return;
      range = pending.back();
      pending.pop_back();
      continue;
    }
    Range before, after;
    Partition(range, before, after);
    const bool beforeSmaller = before.last - before.first < after.last - after.first;
    pending.push_back(beforeSmaller ? after : before);
    range = beforeSmaller ? before : after;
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
