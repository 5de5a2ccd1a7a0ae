// The inside of the record store, shared by the store itself, the sort
// (which works on the index table and the data blocks directly) and the
// tests that check the memory layout. Nothing else includes this header.
//
// Memory of one array, in this order:
//   index table   (capacity + 1) entries of 5 bytes, entry k at 5 x k:
//                 block number (8 bits), text offset (16), text length (16);
//                 offset 0 means the element holds no record
//   spare         256 bytes
//   data blocks   conventional: 64 KB blocks from the first 16-byte boundary
//                 after the zeroed index area, the last one shorter;
//                 expanded: one 16 KB logical page per block after the pages
//                 the index takes
// Every data block starts with a 10-byte header (end offset, free bytes,
// next block, previous block, holes flag, spare) followed by the records,
// each a 3-byte header (state 0 live / 1 freed, then the owner entry's
// offset when live or the freed text's length) and its text.
#pragma once

#include <cstdint>
#include <string_view>
#include <vector>

#include "catalogue/record_store.h"
#include "dos/dos_memory.h"
#include "dos/ems.h"

namespace quirval::catalogue {

constexpr uint16_t kNoEmsHandle = 0xFFFF;
constexpr uint32_t kIndexEntryBytes = 5;
constexpr uint32_t kIndexSpareBytes = 256;
constexpr uint32_t kBlockHeaderBytes = 10;
constexpr uint32_t kRecordHeaderBytes = 3;
constexpr uint32_t kBlockParagraphs = 4096;      // 64 KB
constexpr uint16_t kFullBlockEnd = 65535;
constexpr uint16_t kPageBlockEnd = 16383;
constexpr uint16_t kImpossibleNeed = 65535;      // makes a compaction visit every block
constexpr uint8_t kPlacementConventional = 0;
constexpr uint8_t kPlacementExpanded = 1;
constexpr uint8_t kRecordLive = 0;
constexpr uint8_t kRecordFreed = 1;

struct IndexEntry {
  uint8_t block = 0;
  uint16_t offset = 0;   // of the text, just after the record header; 0: no record
  uint16_t length = 0;
  bool operator==(const IndexEntry&) const = default;
};

struct BlockHeader {
  uint16_t end = 0;
  uint16_t free = 0;
  uint16_t next = 0;
  uint16_t previous = 0;
  uint8_t holes = 0;
};

inline uint16_t ReadWord(const uint8_t* at) {
  return static_cast<uint16_t>(at[0] | (at[1] << 8));
}
inline void WriteWord(uint8_t* at, uint16_t value) {
  at[0] = static_cast<uint8_t>(value);
  at[1] = static_cast<uint8_t>(value >> 8);
}

// The index table seen as up to four 16 KB pages (contiguous memory in
// conventional placement, the page frame's windows in expanded placement).
struct IndexView {
  uint8_t* page[4] = {nullptr, nullptr, nullptr, nullptr};

  uint8_t& Byte(uint32_t offset) const { return page[offset >> 14][offset & 0x3FFF]; }
  uint16_t Word(uint32_t offset) const {
    return static_cast<uint16_t>(Byte(offset) | (Byte(offset + 1) << 8));
  }
  void SetWord(uint32_t offset, uint16_t value) const {
    Byte(offset) = static_cast<uint8_t>(value);
    Byte(offset + 1) = static_cast<uint8_t>(value >> 8);
  }
  IndexEntry Entry(uint32_t element) const {
    const uint32_t at = element * kIndexEntryBytes;
    return IndexEntry{Byte(at), Word(at + 1), Word(at + 3)};
  }
  void SetEntry(uint32_t element, const IndexEntry& entry) const {
    const uint32_t at = element * kIndexEntryBytes;
    Byte(at) = entry.block;
    SetWord(at + 1, entry.offset);
    SetWord(at + 3, entry.length);
  }
};

struct StoreSlot {
  uint16_t paragraphs = 0;      // memory held; 0: the slot is free
  int32_t sizeBytes = 0;
  uint16_t entries = 0;         // capacity + 1
  uint16_t indexSegment = 0;    // conventional: the DOS block; expanded: page frame
  uint16_t firstBlock = 0;      // segment or logical page; 0: no data block
  uint16_t lastBlock = 0;
  uint8_t placement = kPlacementConventional;
  uint16_t emsHandle = kNoEmsHandle;
  // Laid out and usable. False while the slot holds memory that a failed
  // allocation (status 7) left with it: such a slot answers 3 to every
  // operation but allocation and release.
  bool formatted = false;
  uint16_t indexPages = 0;      // expanded: logical pages the index takes
  // Expanded: data pages from here on are not laid out yet. A page is laid
  // out when first reached, so pages never used are never made resident.
  uint16_t unformattedFrom = 0;
  // Where Put's first fit may start: every block before fitFrom has at most
  // skippedFree bytes free, so a record that needs as many or more fits in
  // none of them. Blocks only lose free bytes between compactions, so the
  // hint holds until the next one. 0: start at the first block.
  uint16_t fitFrom = 0;
  uint16_t skippedFree = 0;
  // No element above this one holds a record, so a delete moves the
  // entries up to here only, not the whole index.
  uint16_t highestUsed = 0;

  int Capacity() const { return entries - 1; }
  bool Expanded() const { return placement == kPlacementExpanded; }
};

// The index as the sort and the compaction work on it: in place in
// conventional placement, a temporary conventional copy in expanded
// placement.
struct WorkingIndex {
  IndexView view;
  bool copy = false;
  uint16_t copySegment = 0;
};

class RecordStore::Impl {
 public:
  Impl(dos::DosMemory& conventional, dos::Ems& expanded);

  void Control(int function, int array, int32_t& size, int capacity, int& status);
  void Put(int array, int element, std::string_view text, int& status);
  void Get(int& length, int array, int element, std::string& buffer, int& status);
  void Delete(int array, int element, int& status);
  void Info(int array, StoreFigures& figures, int& status);

  // --- Shared with the sort and the tests.

  // The slot of a usable array, nullptr when the number is out of range or
  // the slot is free.
  StoreSlot* UsableSlot(int array);
  // The usable slot of array when element is one of its numbers; otherwise
  // nullptr with status 3 (no array) or 8 (no such element).
  StoreSlot* ElementSlot(int array, int element, int& status);
  // Maps logical pages 0..3 back into the page frame (expanded) and answers
  // the index as it can be reached now.
  IndexView OpenIndex(StoreSlot& slot);
  // Status 0, or kStoreFull when the temporary copy cannot be obtained.
  int OpenWorkingIndex(StoreSlot& slot, WorkingIndex& work);
  // Writes a copy back to the index pages and returns its memory.
  void CloseWorkingIndex(StoreSlot& slot, WorkingIndex& work);
  // The start of data block `number` (the index entry's block number).
  // Expanded placement maps it into physicalPage first, unless it is
  // already there.
  uint8_t* DataBlock(StoreSlot& slot, uint8_t number, int physicalPage);
  // Block headers in chain order (for the tests and StoreInfo).
  std::vector<BlockHeader> Blocks(StoreSlot& slot);

 private:
  enum class Compaction { kRoom, kNoRoom, kNoWorkingSpace };

  void AllocateConventional(StoreSlot& slot, int32_t& size, int capacity, int& status);
  void AllocateExpanded(StoreSlot& slot, int32_t& size, int capacity, int& status);
  void Release(StoreSlot& slot, int& status);
  void FreeSlotMemory(StoreSlot& slot);
  bool DetectEms();
  void MapIndexPages(StoreSlot& slot);
  bool EntriesFit(const StoreSlot& slot, int capacity) const;
  int32_t Format(StoreSlot& slot);
  void FormatBlock(uint8_t* block, uint16_t end, uint16_t next, uint16_t previous);

  uint8_t BlockNumber(const StoreSlot& slot, uint16_t block) const;
  uint16_t BlockId(const StoreSlot& slot, uint8_t number) const;
  uint8_t* MapBlock(StoreSlot& slot, uint16_t block, int physicalPage);
  // The header every expanded data page starts with, as laid out.
  BlockHeader FreshPageHeader(const StoreSlot& slot, uint16_t page);

  void FreeRecord(StoreSlot& slot, const IndexEntry& entry);
  void WriteRecord(StoreSlot& slot, uint16_t block, int element, std::string_view text);
  Compaction Compact(StoreSlot& slot, uint32_t needed, uint16_t& roomBlock);
  void CompactBlock(uint8_t* block, const IndexView& index);

  dos::DosMemory& dos_;
  dos::Ems& ems_;
  StoreSlot slots_[kStoreSlots];
  bool emsDetected_ = false;
  uint16_t frameSegment_ = 0;
};

}  // namespace quirval::catalogue
