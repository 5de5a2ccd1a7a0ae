/*
 * Keeps numbered record arrays, each in one block of conventional DOS memory or in EMS pages seen
 * through the page frame. An array opens with an index of entries (block number, text offset,
 * length), element 0 included, followed by a linked chain of data blocks. Each record is a state
 * byte and an owner word, the element times the entry size, before its text. Put places texts
 * first-fit and compacts when no block has room, and Delete shifts entries down and rewrites
 * owners. In expanded arrays, index and data share physical page 0, so the index is remapped after
 * data access and compaction works on a conventional copy.
 */
#include "catalogue/record_store.h"

#include <algorithm>
#include <cstring>

#include "catalogue/record_store_impl.h"
#include "catalogue/records.h"

namespace quirval::catalogue {

using dos::kEmsPageBytes;
using dos::kParagraphBytes;

namespace {

// Rounds up: 560000 over 16 gives 35000, and 560001 gives 35001. The 64-bit sum keeps value plus
// divisor from wrapping.
uint32_t CeilDiv(uint64_t value, uint64_t divisor) {
  return static_cast<uint32_t>((value + divisor - 1) / divisor);
}

// Bytes zeroed at the start of an array: the index table, its spare bytes,
// rounded up to the next even count (always at least one more byte).
uint32_t ZeroedBytes(uint32_t entries) {
  // For example, an index area of 57 bytes zeroes 58, and one of 58 zeroes 60.
  const uint32_t indexArea = entries * kIndexEntryBytes + kIndexSpareBytes;
  return 2 * (indexArea / 2 + 1);
}

// Words at offsets 0, 2, 4 and 6 hold end, free, next and previous. Byte 8 is the flag that
// FreeRecord sets.
BlockHeader ReadHeader(const uint8_t* block) {
  return BlockHeader{ReadWord(block), ReadWord(block + 2), ReadWord(block + 4), ReadWord(block + 6),
                     block[8]};
}

// An expanded array is at most 63 pages: its paragraph count must fit 16 bits.
constexpr uint32_t kMaxExpandedPages = 63;

}  // namespace

RecordStore::Impl::Impl(dos::DosMemory& conventional, dos::Ems& expanded)
    : dos_(conventional), ems_(expanded) {}

// ---------------------------------------------------------------- control

void RecordStore::Impl::Control(int function, int array, int32_t& size, int capacity, int& status) {
  // An array number outside the slots is reported as a bad function, not as an unallocated array.
  if (array < 0 || array >= kStoreSlots) {
    status = kStoreBadFunction;
    return;
  }
  StoreSlot& slot = slots_[array];
  switch (function) {
    case kStoreAllocateConventional:
      AllocateConventional(slot, size, capacity, status);
      return;
    case kStoreAllocateExpanded:
      AllocateExpanded(slot, size, capacity, status);
      return;
    case kStoreRelease:
      Release(slot, status);
      return;
    case kStoreEmpty:
      // Emptying needs memory and a formatted index, and reformats in place, dropping every
      // record.
      if (slot.paragraphs == 0 || !slot.formatted) {
        status = kStoreNotAllocated;
        return;
      }
      Format(slot);
      status = kStoreOk;
      return;
    default:
      status = kStoreBadFunction;
  }
}

// Element 0 counts, so capacity c needs c+1 entries. The index area must stay strictly below
// sizeBytes: capacity 10 needs 55 entry bytes plus the spare bytes.
bool RecordStore::Impl::EntriesFit(const StoreSlot& slot, int capacity) const {
  if (capacity < 0 || capacity + 1 > kMaxIndexEntries) return false;
  const int64_t indexArea = static_cast<int64_t>(capacity + 1) * kIndexEntryBytes + kIndexSpareBytes;
  return indexArea < slot.sizeBytes;
}

void RecordStore::Impl::AllocateConventional(StoreSlot& slot, int32_t& size, int capacity, int& status) {
  if (size <= 0) {
    status = kStoreSizeZero;
    return;
  }
  // Rounded up to whole paragraphs, so 560000 bytes need 35000.
  const uint32_t needed = CeilDiv(static_cast<uint32_t>(size), kParagraphBytes);
  // Memory of the other placement cannot be reused as conventional memory.
  if (slot.paragraphs != 0 && slot.Expanded()) FreeSlotMemory(slot);
  // A conventional slot that already holds memory is reused as it is when large enough, even if
  // larger than asked.
  if (slot.paragraphs != 0) {
    if (slot.paragraphs < needed) {
      status = kStoreNoMemory;  // the slot is never enlarged
      return;
    }
  } else {
    uint16_t segment = 0;
    uint16_t largest = dos_.LargestFreeBlock();
    // A paragraph count above 0xFFFF cannot be asked of DOS. On failure, size carries back the
    // largest free block DOS reported.
    if (needed > 0xFFFF || dos_.Allocate(needed, segment, largest) != dos::kDosMemoryOk) {
      size = largest;
      status = kStoreNoMemory;
      return;
    }
    slot = StoreSlot{};
    slot.paragraphs = static_cast<uint16_t>(needed);
    slot.indexSegment = segment;
  }
  slot.placement = kPlacementConventional;
  slot.emsHandle = kNoEmsHandle;
  // The requested size, not the rounded one, is what EntriesFit compares against.
  slot.sizeBytes = size;
  if (!EntriesFit(slot, capacity)) {
    // The memory stays with the slot for a later allocation or release.
    slot.entries = 0;
    slot.formatted = false;
    status = kStoreIndexTooLarge;
    return;
  }
  slot.entries = static_cast<uint16_t>(capacity + 1);
  // On success, size returns the free data bytes that Format laid out.
  size = Format(slot);
  status = kStoreOk;
}

void RecordStore::Impl::AllocateExpanded(StoreSlot& slot, int32_t& size, int capacity, int& status) {
  if (size <= 0) {
    status = kStoreSizeZero;
    return;
  }
  const uint32_t needed = CeilDiv(static_cast<uint32_t>(size), kParagraphBytes);
  if (slot.paragraphs != 0 && !slot.Expanded()) FreeSlotMemory(slot);
  // An expanded slot with enough paragraphs keeps its handle. One with too few is freed and
  // allocated anew.
  if (slot.paragraphs == 0 || slot.paragraphs < needed) {
    if (slot.paragraphs != 0) FreeSlotMemory(slot);  // too few pages: start again
    // Rounds up to whole pages: 655360 bytes are 40960 paragraphs, exactly 40 pages, and one more
    // byte would take 41. More than 63 pages is refused, since 63 pages are 64512 paragraphs and
    // 64 would be 65536.
    const uint32_t pages = CeilDiv(static_cast<uint64_t>(needed) * kParagraphBytes, kEmsPageBytes);
    uint16_t handle = 0;
    if (!DetectEms() || pages > kMaxExpandedPages ||
        ems_.Allocate(static_cast<uint16_t>(pages), handle) != dos::kEmsOk) {
      slot = StoreSlot{};
      status = kStoreNoMemory;
      return;
    }
    slot = StoreSlot{};
    slot.emsHandle = handle;
    slot.placement = kPlacementExpanded;
    slot.indexSegment = frameSegment_;
    slot.sizeBytes = static_cast<int32_t>(pages * kEmsPageBytes);
    // The slot's size becomes whole pages, so the last page is fully usable.
    slot.paragraphs = static_cast<uint16_t>(slot.sizeBytes / kParagraphBytes);
  }
  // The index must be in the frame before Format writes into it.
  MapIndexPages(slot);
  if (!EntriesFit(slot, capacity)) {
    // Unlike the conventional path, a failed fit here gives the pages back and clears the slot.
    FreeSlotMemory(slot);
    status = kStoreIndexTooLarge;
    return;
  }
  slot.entries = static_cast<uint16_t>(capacity + 1);
  size = Format(slot);
  status = kStoreOk;
}

// Only success is remembered, so a failed probe is tried again on the next expanded allocation. A
// version byte below 0x30 is refused.
bool RecordStore::Impl::DetectEms() {
  if (emsDetected_) return true;
  uint8_t version = 0;
  uint16_t segment = 0;
  if (!ems_.DevicePresent() || ems_.Status() != dos::kEmsOk) return false;
  if (ems_.Version(version) != dos::kEmsOk || version < 0x30) return false;
  if (ems_.PageFrame(segment) != dos::kEmsOk) return false;
  frameSegment_ = segment;
  emsDetected_ = true;
  return true;
}

void RecordStore::Impl::Release(StoreSlot& slot, int& status) {
  status = kStoreOk;
  if (slot.Expanded()) {
    ems_.Release(slot.emsHandle);  // the driver's answer does not matter here
  } else if (dos_.Free(slot.indexSegment) != dos::kDosMemoryOk) {
    status = kStoreReleaseRefused;
  }
  // The slot is cleared even when DOS refuses to free the block.
  slot = StoreSlot{};
}

// Gives memory back without reporting a status. It is used when switching placement, when too few
// pages must be replaced, and when an index does not fit.
void RecordStore::Impl::FreeSlotMemory(StoreSlot& slot) {
  if (slot.Expanded()) {
    ems_.Release(slot.emsHandle);
  } else if (slot.paragraphs != 0) {
    dos_.Free(slot.indexSegment);
  }
  slot = StoreSlot{};
}

// ------------------------------------------------------------- formatting

void RecordStore::Impl::MapIndexPages(StoreSlot& slot) {
  // Physical page p is made to show logical page p of the array. The loop stops at the first
  // mapping the driver refuses, leaving later physical pages as they were.
  if (!slot.Expanded()) return;
  // Most operations change at most the first window: the others are left
  // as they are when they already show their pages.
  for (uint8_t page = 0; page < dos::kEmsPhysicalPages; ++page) {
    if (ems_.Shows(page, slot.emsHandle, page)) continue;
    if (ems_.Map(page, page, slot.emsHandle) != dos::kEmsOk) break;
  }
}

// Free starts as everything past the header. Bytes 8 and 9 start at zero, so a new block is not
// flagged for compaction.
void RecordStore::Impl::FormatBlock(uint8_t* block, uint16_t end, uint16_t next, uint16_t previous) {
  WriteWord(block, end);
  WriteWord(block + 2, static_cast<uint16_t>(end - kBlockHeaderBytes));
  WriteWord(block + 4, next);
  WriteWord(block + 6, previous);
  block[8] = 0;
  block[9] = 0;
}

int32_t RecordStore::Impl::Format(StoreSlot& slot) {
  // Index pages are counted from the zeroed bytes, so an index of more than 16384 bytes spans
  // several pages of the view.
  const uint32_t zeroed = ZeroedBytes(slot.entries);
  slot.indexPages = static_cast<uint16_t>(CeilDiv(zeroed, kEmsPageBytes));
  slot.formatted = true;
  slot.fitFrom = 0;
  slot.skippedFree = 0;
  slot.highestUsed = 0;
  IndexView index = OpenIndex(slot);
  // Zeroed a page at a time, because the view is made of page-sized windows that need not be
  // contiguous.
  for (uint32_t at = 0; at < zeroed; at += kEmsPageBytes) {
    std::memset(&index.Byte(at), 0, std::min(zeroed - at, kEmsPageBytes));
  }

  int32_t freeBytes = 0;
  if (!slot.Expanded()) {
    // Conventional data starts at the first paragraph past the zeroed index and is cut into blocks
    // of kBlockParagraphs. The last block may be shorter, with its end equal to its own byte
    // count.
    const uint32_t dataStart = CeilDiv(zeroed, kParagraphBytes);
    const uint32_t dataParagraphs = slot.paragraphs > dataStart ? slot.paragraphs - dataStart : 0;
    const uint32_t blocks = CeilDiv(dataParagraphs, kBlockParagraphs);
    const uint32_t first = slot.indexSegment + dataStart;
    for (uint32_t n = 0; n < blocks; ++n) {
      const uint32_t segment = first + n * kBlockParagraphs;
      const uint32_t paragraphs = std::min(kBlockParagraphs, dataParagraphs - n * kBlockParagraphs);
      const uint16_t end =
          paragraphs == kBlockParagraphs ? kFullBlockEnd : static_cast<uint16_t>(paragraphs * kParagraphBytes);
      const uint16_t next = n + 1 < blocks ? static_cast<uint16_t>(segment + kBlockParagraphs) : 0;
      // The first block's previous link holds the index segment rather than 0. Next is 0 on the
      // last block, which ends every chain walk.
      const uint16_t previous = n == 0 ? slot.indexSegment : static_cast<uint16_t>(segment - kBlockParagraphs);
      FormatBlock(dos_.Address(static_cast<uint16_t>(segment)), end, next, previous);
      freeBytes += end - kBlockHeaderBytes;
    }
    // Block ids are segments here. With no data paragraphs, both ends are 0 and the chain is
    // empty.
    slot.firstBlock = blocks > 0 ? static_cast<uint16_t>(first) : 0;
    slot.lastBlock = blocks > 0 ? static_cast<uint16_t>(first + (blocks - 1) * kBlockParagraphs) : 0;
  } else {
    const uint32_t pages = static_cast<uint32_t>(slot.sizeBytes) / kEmsPageBytes;
    // The data pages are laid out as they are first reached (MapBlock).
    slot.unformattedFrom = slot.indexPages;
    // Block ids here are logical page numbers, starting at the first page after the index. Free
    // bytes are counted as if each data page were already laid out.
    for (uint32_t page = slot.indexPages; page < pages; ++page) freeBytes += kPageBlockEnd - kBlockHeaderBytes;
    slot.firstBlock = pages > slot.indexPages ? slot.indexPages : 0;
    slot.lastBlock = pages > slot.indexPages ? static_cast<uint16_t>(pages - 1) : 0;
    MapIndexPages(slot);
  }
  return freeBytes;
}

// --------------------------------------------------------- memory access

StoreSlot* RecordStore::Impl::UsableSlot(int array) {
  // Returns null for a slot number out of range, a slot without memory, or a slot left unformatted
  // by a failed index fit.
  if (array < 0 || array >= kStoreSlots) return nullptr;
  StoreSlot& slot = slots_[array];
  if (slot.paragraphs == 0 || !slot.formatted) return nullptr;
  return &slot;
}

// In an expanded array the index is reachable only through the frame, so each call maps the index
// pages back first. A view taken earlier goes stale once MapBlock puts a data page into physical
// page 0, which is why callers reopen the index after touching data.
IndexView RecordStore::Impl::OpenIndex(StoreSlot& slot) {
  IndexView view;
  if (slot.Expanded()) {
    MapIndexPages(slot);
    for (int page = 0; page < slot.indexPages && page < dos::kEmsPhysicalPages; ++page) {
      view.page[page] = ems_.PhysicalPage(page);
    }
  } else {
    uint8_t* base = dos_.Address(slot.indexSegment);
    // Conventional index pages are consecutive 16384-byte stretches of the one block.
    for (int page = 0; page < slot.indexPages && page < 4; ++page) view.page[page] = base + page * kEmsPageBytes;
  }
  return view;
}

// Compaction maps data pages while it rewrites index entries, which the frame cannot show together
// in an expanded array. For those arrays the index is copied into new conventional memory of
// indexPages times 1024 paragraphs, and kStoreFull results if DOS cannot give it. Conventional
// arrays use their index in place.
int RecordStore::Impl::OpenWorkingIndex(StoreSlot& slot, WorkingIndex& work) {
  work = WorkingIndex{};
  if (!slot.Expanded()) {
    work.view = OpenIndex(slot);
    return kStoreOk;
  }
  uint16_t segment = 0;
  uint16_t largest = 0;
  const uint32_t paragraphs = slot.indexPages * (kEmsPageBytes / kParagraphBytes);
  if (dos_.Allocate(paragraphs, segment, largest) != dos::kDosMemoryOk) return kStoreFull;
  work.copy = true;
  work.copySegment = segment;
  MapIndexPages(slot);
  uint8_t* copy = dos_.Address(segment);
  for (int page = 0; page < slot.indexPages; ++page) {
    work.view.page[page] = copy + page * kEmsPageBytes;
    std::memcpy(work.view.page[page], ems_.PhysicalPage(page), kEmsPageBytes);
  }
  return kStoreOk;
}

// Writes the copy back through the frame and frees it. Until this runs, entry changes exist only
// in the copy and the DOS block stays taken.
void RecordStore::Impl::CloseWorkingIndex(StoreSlot& slot, WorkingIndex& work) {
  if (!work.copy) return;
  MapIndexPages(slot);
  for (int page = 0; page < slot.indexPages; ++page) {
    std::memcpy(ems_.PhysicalPage(page), work.view.page[page], kEmsPageBytes);
  }
  dos_.Free(work.copySegment);
  work = WorkingIndex{};
}

// Index entries keep a one-byte block number. In expanded arrays it is the page itself; otherwise
// it is the block's distance from the first block in kBlockParagraphs steps. BlockId reverses
// this.
uint8_t RecordStore::Impl::BlockNumber(const StoreSlot& slot, uint16_t block) const {
  if (slot.Expanded()) return static_cast<uint8_t>(block);
  return static_cast<uint8_t>((block - slot.firstBlock) / kBlockParagraphs);
}

uint16_t RecordStore::Impl::BlockId(const StoreSlot& slot, uint8_t number) const {
  if (slot.Expanded()) return number;
  return static_cast<uint16_t>(slot.firstBlock + number * kBlockParagraphs);
}

// Builds the header a data page gets when first laid out: a full page, with next as page+1 except
// on the last page, and previous as page-1 except on the first data page, which gets 0.
BlockHeader RecordStore::Impl::FreshPageHeader(const StoreSlot& slot, uint16_t page) {
  const uint32_t pages = static_cast<uint32_t>(slot.sizeBytes) / kEmsPageBytes;
  const uint16_t next = page + 1u < pages ? static_cast<uint16_t>(page + 1) : 0;
  const uint16_t previous = page == slot.indexPages ? 0 : static_cast<uint16_t>(page - 1);
  uint8_t header[kBlockHeaderBytes] = {};
  FormatBlock(header, kPageBlockEnd, next, previous);
  return ReadHeader(header);
}

// Pages are laid out in order. Reaching page 9 while unformattedFrom is 5 formats pages 5 through
// 9 in turn through the given physical page, then maps page 9 there if it is not already shown.
uint8_t* RecordStore::Impl::MapBlock(StoreSlot& slot, uint16_t block, int physicalPage) {
  if (!slot.Expanded()) return dos_.Address(block);
  const uint32_t pages = static_cast<uint32_t>(slot.sizeBytes) / kEmsPageBytes;
  while (slot.unformattedFrom <= block && slot.unformattedFrom < pages) {
    const uint16_t page = slot.unformattedFrom;
    ems_.Map(static_cast<uint8_t>(physicalPage), page, slot.emsHandle);
    const BlockHeader fresh = FreshPageHeader(slot, page);
    FormatBlock(ems_.PhysicalPage(physicalPage), kPageBlockEnd, fresh.next, fresh.previous);
    ++slot.unformattedFrom;
  }
  if (!ems_.Shows(physicalPage, slot.emsHandle, block)) {
    ems_.Map(static_cast<uint8_t>(physicalPage), block, slot.emsHandle);
  }
  return ems_.PhysicalPage(physicalPage);
}

uint8_t* RecordStore::Impl::DataBlock(StoreSlot& slot, uint8_t number, int physicalPage) {
  return MapBlock(slot, BlockId(slot, number), physicalPage);
}

// Walks the chain by next links. Pages not yet laid out give their FreshPageHeader without being
// mapped or formatted. The walk uses physical page 0, so the index is mapped back at the end.
std::vector<BlockHeader> RecordStore::Impl::Blocks(StoreSlot& slot) {
  std::vector<BlockHeader> headers;
  for (uint16_t block = slot.firstBlock; block != 0;) {
    // Pages not reached yet are read as they would be laid out, not made resident.
    const bool fresh = slot.Expanded() && block >= slot.unformattedFrom;
    headers.push_back(fresh ? FreshPageHeader(slot, block) : ReadHeader(MapBlock(slot, block, 0)));
    block = headers.back().next;
  }
  MapIndexPages(slot);
  return headers;
}

// ---------------------------------------------------------------- records

void RecordStore::Impl::FreeRecord(StoreSlot& slot, const IndexEntry& entry) {
  // The text stays in place. Its header is marked freed, and its word now holds the text length,
  // which CompactBlock uses to skip it. The block's free count does not grow until compaction, and
  // byte 8 flags the block for it.
  uint8_t* block = DataBlock(slot, entry.block, 0);
  uint8_t* header = block + entry.offset - kRecordHeaderBytes;
  header[0] = kRecordFreed;
  WriteWord(header + 1, entry.length);
  block[8] = 1;
}

// Appends at end minus free, the first unused byte, and lowers free by the text plus its header.
// The owner word is the element times the entry size, so element 4 gets 20. The caller has already
// checked that free exceeds the need. The index is opened after the data block is mapped, since in
// an expanded array that mapping hides index page 0.
void RecordStore::Impl::WriteRecord(StoreSlot& slot, uint16_t blockId, int element, std::string_view text) {
  uint8_t* block = MapBlock(slot, blockId, 0);
  const BlockHeader header = ReadHeader(block);
  const uint16_t at = static_cast<uint16_t>(header.end - header.free);
  block[at] = kRecordLive;
  WriteWord(block + at + 1, static_cast<uint16_t>(element * kIndexEntryBytes));
  std::memcpy(block + at + kRecordHeaderBytes, text.data(), text.size());
  WriteWord(block + 2, static_cast<uint16_t>(header.free - text.size() - kRecordHeaderBytes));
  const IndexEntry entry{BlockNumber(slot, blockId), static_cast<uint16_t>(at + kRecordHeaderBytes),
                         static_cast<uint16_t>(text.size())};
  OpenIndex(slot).SetEntry(static_cast<uint32_t>(element), entry);
  slot.highestUsed = std::max(slot.highestUsed, static_cast<uint16_t>(element));
}

// Valid elements run 0..Capacity(). On success, status is left for the caller to set.
StoreSlot* RecordStore::Impl::ElementSlot(int array, int element, int& status) {
  StoreSlot* slot = UsableSlot(array);
  if (slot == nullptr) {
    status = kStoreNotAllocated;
  } else if (element < 0 || element > slot->Capacity()) {
    status = kStoreBadElement;
    slot = nullptr;
  }
  return slot;
}

void RecordStore::Impl::Put(int array, int element, std::string_view text, int& status) {
  StoreSlot* slot = ElementSlot(array, element, status);
  if (slot == nullptr) return;
  // The old record is freed before room is sought. If the new text cannot be placed, the element
  // ends up empty with kStoreFull.
  const IndexEntry old = OpenIndex(*slot).Entry(element);
  if (old.offset != 0) {
    FreeRecord(*slot, old);
    OpenIndex(*slot).SetEntry(element, IndexEntry{});
  }
  status = kStoreOk;
  // An empty text only clears the element.
  if (text.empty()) return;

  const uint64_t needed = text.size() + kRecordHeaderBytes;
  // A listing fills the blocks in turn: start past the full ones.
  const bool hinted = slot->fitFrom != 0 && needed >= slot->skippedFree;
  // skippedFree is the largest free count among the blocks before fitFrom. A block fits only with
  // free above the need, so when the need is at least that count, none of those blocks can fit.
  // For example, with skippedFree 40, a need of 50 starts at fitFrom and a need of 30 starts at
  // the first block.
  uint16_t skippedFree = hinted ? slot->skippedFree : 0;
  for (uint16_t block = hinted ? slot->fitFrom : slot->firstBlock; block != 0;) {
    const BlockHeader header = ReadHeader(MapBlock(*slot, block, 0));
    if (header.free > needed) {
      WriteRecord(*slot, block, element, text);
      slot->fitFrom = block;
      slot->skippedFree = skippedFree;
      return;
    }
    skippedFree = std::max(skippedFree, header.free);
    block = header.next;
  }
  // No block has room: compact until one has (a text longer than any
  // block can hold compacts everything and still finds none).
  uint16_t roomBlock = 0;
  // Capped at kImpossibleNeed so that a huge text still gives a 32-bit need.
  const uint32_t need = static_cast<uint32_t>(std::min<uint64_t>(needed, kImpossibleNeed));
  if (Compact(*slot, need, roomBlock) == Compaction::kRoom) {
    WriteRecord(*slot, roomBlock, element, text);
    return;
  }
  // The scan may have left a data page in physical page 0, so the index is shown again.
  MapIndexPages(*slot);
  status = kStoreFull;
}

void RecordStore::Impl::Get(int& length, int array, int element, std::string& buffer, int& status) {
  StoreSlot* slot = ElementSlot(array, element, status);
  if (slot == nullptr) return;
  status = kStoreOk;
  const IndexEntry entry = OpenIndex(*slot).Entry(element);
  // An empty buffer asks only for the length. Otherwise up to buffer.size() bytes are copied and
  // the rest padded with spaces, and length is the count copied: a 12-byte record into an 8-byte
  // buffer gives 8.
  if (buffer.empty()) {
    length = entry.length;
    return;
  }
  const size_t copied = std::min<size_t>(entry.length, buffer.size());
  // An element without a record yields length 0 and a buffer of spaces.
  if (entry.offset != 0 && copied > 0) {
    std::memcpy(buffer.data(), DataBlock(*slot, entry.block, 0) + entry.offset, copied);
    MapIndexPages(*slot);
  }
  std::fill(buffer.begin() + static_cast<std::ptrdiff_t>(copied), buffer.end(), ' ');
  length = static_cast<int>(copied);
}

void RecordStore::Impl::Delete(int array, int element, int& status) {
  StoreSlot* slot = ElementSlot(array, element, status);
  if (slot == nullptr) return;
  // Entries above the highest used one are empty: moving them changes nothing.
  const int last = std::min<int>(slot->Capacity(), slot->highestUsed);
  // Every record above the removed one moves down one number: note where
  // they live before the index moves.
  struct Move {
    IndexEntry entry;
    uint16_t owner;
  };
  // With highestUsed 5, removing element 3 moves entries 4 and 5 down and clears 5. The moved
  // records' owners become 15 and 20.
  std::vector<Move> moves;
  // Every index write below happens before any data page is mapped. FreeRecord and the owner
  // updates map data into physical page 0, which in an expanded array would hide this view.
  const IndexView index = OpenIndex(*slot);
  const IndexEntry removed = index.Entry(element);
  for (int k = element + 1; k <= last; ++k) {
    const IndexEntry entry = index.Entry(k);
    if (entry.offset != 0) moves.push_back(Move{entry, static_cast<uint16_t>((k - 1) * kIndexEntryBytes)});
    index.SetEntry(k - 1, entry);
  }
  // When the removed element lies above last, nothing shifts and highestUsed stays as it is.
  if (element <= last) {
    index.SetEntry(static_cast<uint32_t>(last), IndexEntry{});
    slot->highestUsed = static_cast<uint16_t>(last - 1);
  }

  // Frees the record through the entry read before the shift.
  if (removed.offset != 0) FreeRecord(*slot, removed);
  // Block by block, so an expanded array maps each data page once.
  std::stable_sort(moves.begin(), moves.end(),
                   [](const Move& a, const Move& b) { return a.entry.block < b.entry.block; });
  for (const Move& move : moves) {
    uint8_t* block = DataBlock(*slot, move.entry.block, 0);
    WriteWord(block + move.entry.offset - 2, move.owner);
  }
  MapIndexPages(*slot);
  status = kStoreOk;
}

// Compacting with kImpossibleNeed never finds room, so every flagged block is compacted before
// free bytes are summed. Without conventional memory for the index copy, the figures stay unset
// and status is kStoreFull.
void RecordStore::Impl::Info(int array, StoreFigures& figures, int& status) {
  StoreSlot* slot = UsableSlot(array);
  if (slot == nullptr) {
    status = kStoreNotAllocated;
    return;
  }
  uint16_t roomBlock = 0;
  if (Compact(*slot, kImpossibleNeed, roomBlock) == Compaction::kNoWorkingSpace) {
    status = kStoreFull;
    return;
  }
  figures.emsHandle = slot->Expanded() ? slot->emsHandle : 0;
  figures.elements = slot->Capacity();
  // Whole paragraphs: 35000 of them give 560000 bytes.
  figures.reservedBytes = static_cast<int32_t>(slot->paragraphs) * static_cast<int32_t>(kParagraphBytes);
  figures.freeBytes = 0;
  for (const BlockHeader& header : Blocks(*slot)) figures.freeBytes += header.free;
  figures.indexSegment = slot->indexSegment;
  figures.firstDataBlock = slot->firstBlock;
  status = kStoreOk;
}

// ------------------------------------------------------------- compaction

void RecordStore::Impl::CompactBlock(uint8_t* block, const IndexView& index) {
  // Slides live records down over freed ones, starting after the header. Freed records are skipped
  // by the length in their word. A live record's word, divided by the entry size, gives its
  // element, whose entry supplies the length and receives the new offset. memmove is used because
  // source and target can overlap. Free becomes the span from the last live record to end.
  const BlockHeader header = ReadHeader(block);
  const uint32_t usedEnd = header.end - header.free;
  uint32_t from = kBlockHeaderBytes;
  uint32_t to = kBlockHeaderBytes;
  while (from < usedEnd) {
    const uint16_t word = ReadWord(block + from + 1);
    if (block[from] == kRecordFreed) {
      from += kRecordHeaderBytes + word;
      continue;
    }
    const uint32_t element = word / kIndexEntryBytes;
    IndexEntry entry = index.Entry(element);
    const uint32_t bytes = kRecordHeaderBytes + entry.length;
    if (to != from) std::memmove(block + to, block + from, bytes);
    entry.offset = static_cast<uint16_t>(to + kRecordHeaderBytes);
    index.SetEntry(element, entry);
    to += bytes;
    from += bytes;
  }
  WriteWord(block + 2, static_cast<uint16_t>(header.end - to));
}

// Walks the chain on the working index and compacts only blocks that FreeRecord flagged. It stops
// at the first block whose free then exceeds needed and reports that block in roomBlock.
RecordStore::Impl::Compaction RecordStore::Impl::Compact(StoreSlot& slot, uint32_t needed, uint16_t& roomBlock) {
  // Blocks gain free bytes here: Put's first fit starts again from the first.
  slot.fitFrom = 0;
  slot.skippedFree = 0;
  WorkingIndex work;
  // Without the index copy, nothing is compacted.
  if (OpenWorkingIndex(slot, work) != kStoreOk) return Compaction::kNoWorkingSpace;
  Compaction result = Compaction::kNoRoom;
  for (uint16_t block = slot.firstBlock; block != 0;) {
    uint8_t* data = MapBlock(slot, block, 0);
    if (data[8] != 0) {
      CompactBlock(data, work.view);
      if (ReadWord(data + 2) > needed) {
        result = Compaction::kRoom;
        roomBlock = block;
        break;
      }
    }
    // The next link is read from the block as it stands after compaction.
    block = ReadWord(data + 4);
  }
  // The copy goes back before the index is mapped again, so entry changes made during compaction
  // reach the frame.
  CloseWorkingIndex(slot, work);
  MapIndexPages(slot);
  return result;
}

// ------------------------------------------------------------- the facade

RecordStore::RecordStore(dos::DosMemory& conventional, dos::Ems& expanded)
    : impl_(std::make_unique<Impl>(conventional, expanded)) {}

RecordStore::~RecordStore() = default;

// Each facade call forwards to Impl, which owns the slots and the two memory interfaces.
void RecordStore::StoreControl(int function, int array, int32_t& size, int capacity, int& status) {
  impl_->Control(function, array, size, capacity, status);
}

void RecordStore::PutRecord(int array, int element, std::string_view text, int& status) {
  impl_->Put(array, element, text, status);
}

void RecordStore::GetRecord(int& length, int array, int element, std::string& buffer, int& status) {
  impl_->Get(length, array, element, buffer, status);
}

void RecordStore::DeleteRecord(int array, int element, int& status) { impl_->Delete(array, element, status); }

void RecordStore::StoreInfo(int array, StoreFigures& figures, int& status) { impl_->Info(array, figures, status); }

// First asks with an empty buffer to learn the length, stopping on any error. It then fills a
// buffer of max(length, kRecordBufferLength) spaces, so a record shorter than kRecordBufferLength
// comes back padded with spaces.
void GetWholeRecord(RecordStore& store, int array, int element, std::string& buffer, int& status) {
  int length = 0;
  buffer.clear();
  store.GetRecord(length, array, element, buffer, status);
  if (status != 0) return;
  buffer.assign(static_cast<size_t>(std::max(length, kRecordBufferLength)), ' ');
  store.GetRecord(length, array, element, buffer, status);
}

}  // namespace quirval::catalogue
