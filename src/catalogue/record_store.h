// The record store: numbered arrays of variable-length text records kept
// outside the program's own heap, either in a DOS memory block of
// conventional memory or in expanded-memory pages seen through the EMS page
// frame. Both placements behave the same to callers.
//
// The program uses two of the 20 slots: FileArray (file records) and
// DirArray (directory records); see records.h for their layouts. Elements
// are numbered from 1 (element 0 exists but is never used) up to the
// capacity given at allocation.
//
// Every operation reports through its last argument, a status code: 0 is
// success, the others are listed in StoreStatus. Nothing throws.
//
// The store is single-threaded and not re-entrant: one operation must end
// before the next begins (they share the mapped EMS pages and the working
// space behind the index table).
#pragma once

#include <cstdint>
#include <memory>
#include <string>
#include <string_view>

namespace quirval::dos {
class DosMemory;
class Ems;
}  // namespace quirval::dos

namespace quirval::catalogue {

// The program's two arrays.
constexpr int FileArray = 1;
constexpr int DirArray = 2;

constexpr int kStoreSlots = 20;                // array numbers 0..19
constexpr int kMaxIndexEntries = 13050;        // capacity + 1 may not exceed this
constexpr int kFileCapacity = 2000;            // FileArray in conventional memory
constexpr int kFileCapacityExpanded = 4000;    // FileArray in expanded memory
constexpr int kDirCapacity = 1000;             // DirArray
// The longest record an array holds wherever it lies: a record never spans
// two blocks, and a block of expanded memory is one 16 KB page (16373 free
// bytes, which must be more than the text and its 3-byte header).
constexpr int kLongestRecord = 16369;

// Function codes of StoreControl.
enum StoreFunction : int {
  kStoreAllocateConventional = 1,
  kStoreAllocateExpanded = 2,
  kStoreRelease = 3,
  kStoreEmpty = 7,
};

// Status codes of every store operation (and of SortRecords).
enum StoreStatus : int {
  kStoreOk = 0,
  kStoreBadFunction = -1,    // function code not 1, 2, 3, 7, or array above 19
  kStoreNoMemory = 1,        // conventional block refused, slot holds a smaller
                             // block, no EMS driver / older than 3.0, pages refused
  kStoreNotAllocated = 3,    // slot free, or array number out of range
  kStoreReleaseRefused = 5,  // DOS refused to take the block back
  kStoreSizeZero = 6,        // allocation with size 0
  kStoreIndexTooLarge = 7,   // index area does not fit, or capacity + 1 > 13050
  kStoreBadElement = 8,      // element number above the capacity (or negative)
  kStoreFull = 10,           // no room even after compaction, or no temporary
                             // block for an expanded-memory compaction / sort
};

// What StoreInfo reports about one array.
struct StoreFigures {
  int emsHandle = 0;          // 0 in conventional memory
  int elements = 0;           // the capacity
  int32_t reservedBytes = 0;  // allocated paragraphs x 16
  int32_t freeBytes = 0;      // sum of the free bytes of all data blocks
  uint16_t indexSegment = 0;  // conventional: the DOS block; expanded: page frame
  uint16_t firstDataBlock = 0;  // conventional: segment; expanded: logical page
};

class RecordStore {
 public:
  // The store takes its memory from these two; both must outlive it.
  RecordStore(dos::DosMemory& conventional, dos::Ems& expanded);
  ~RecordStore();
  RecordStore(const RecordStore&) = delete;
  RecordStore& operator=(const RecordStore&) = delete;

  // function 1: allocate the array in conventional memory; 2: in expanded
  // memory; 3: release it; 7: empty it (keep the memory, forget all records).
  // size (codes 1, 2): in, the array's size in bytes; out on success, the
  // free bytes of the freshly formatted array; out when DOS refused the
  // block, the largest block it could offer in paragraphs. capacity: the
  // highest element number (codes 1, 2 only).
  void StoreControl(int function, int array, int32_t& size, int capacity, int& status);

  // Stores text as the element's record, replacing any earlier record; an
  // empty text leaves the element without a record. A failed store leaves
  // the element without a record.
  void PutRecord(int array, int element, std::string_view text, int& status);

  // Copies min(record length, buffer.size()) bytes of the element's record
  // to the front of buffer and fills the rest of the buffer with spaces;
  // length receives the number copied. An empty buffer copies nothing and
  // length receives the record's full length. An element without a record
  // gives spaces and length 0.
  void GetRecord(int& length, int array, int element, std::string& buffer, int& status);

  // Removes the element: every element above it moves down by one number
  // and the last element (number = capacity) becomes empty.
  void DeleteRecord(int array, int element, int& status);

  // Compacts every data block that has holes, then reports the figures.
  void StoreInfo(int array, StoreFigures& figures, int& status);

  // The inside of the store, for the sort (record_sort.cpp) and tests that
  // check the memory layout; see record_store_impl.h.
  class Impl;
  Impl& Internals() { return *impl_; }

 private:
  std::unique_ptr<Impl> impl_;
};

// Fetches the element's whole record from the store into buffer, padded
// with spaces to kRecordBufferLength characters or sized to the record when
// it is longer: a deep directory path is never cut.
void GetWholeRecord(RecordStore& store, int array, int element, std::string& buffer, int& status);

}  // namespace quirval::catalogue
