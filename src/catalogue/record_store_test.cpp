/*
 * Exercises the record store through a StoreRig. The rig pairs the store with simulated DOS
 * conventional memory and an expanded-memory driver, and it exposes block headers, index entries
 * and record headers for inspection. The allocation tests check the layout an array gets in each
 * placement, the status codes Allocate answers, and how memory is reused, replaced or given back.
 * A parameterised suite runs storing, reading, removal, emptying and compaction in both
 * placements, each from a freshly formatted 200-element array. The last tests cover
 * expanded-memory details and GetWholeRecord.
 */
#include "catalogue/record_store.h"

#include <gtest/gtest.h>

#include <map>
#include <set>

#include "testing/record_store_test_support.h"
#include "catalogue/records.h"

namespace quirval::catalogue {
namespace {

using testing_support::StoreRig;

// These are the placement codes passed as Allocate's function argument; StatusCodes shows that 0
// and 4 are refused as bad functions.
constexpr int kConv = kStoreAllocateConventional;
constexpr int kEms = kStoreAllocateExpanded;

// ------------------------------------------------------------ allocation

TEST(RecordStoreAllocation, ConventionalLayoutOfOneHundredThousandBytes) {
  StoreRig rig;
  ASSERT_EQ(kStoreOk, rig.Allocate(kConv, FileArray, 100000, 2000));
  // Index area 2001 x 5 + 256 = 10261 bytes; data from paragraph 642; one
  // 64 KB block and a last block of 6250 - 642 - 4096 = 1512 paragraphs.
  EXPECT_EQ(65525 + 24182, rig.lastSize);
  const auto blocks = rig.Blocks(FileArray);
  ASSERT_EQ(2u, blocks.size());
  const StoreSlot& slot = rig.Slot(FileArray);
  // Free is end minus the 10-byte block header in both blocks.
  EXPECT_EQ(65535, blocks[0].end);
  EXPECT_EQ(65525, blocks[0].free);
  EXPECT_EQ(slot.indexSegment, blocks[0].previous);
  // Blocks are chained by segment: the first block's previous is the index segment, its next is
  // the segment just past one 64 KB block, and the last block's next is 0.
  EXPECT_EQ(slot.indexSegment + 642 + 4096, blocks[0].next);
  EXPECT_EQ(24192, blocks[1].end);
  EXPECT_EQ(24182, blocks[1].free);
  EXPECT_EQ(0, blocks[1].next);
  EXPECT_EQ(slot.indexSegment + 642, blocks[1].previous);

  StoreFigures figures;
  ASSERT_EQ(kStoreOk, rig.Info(FileArray, figures));
  EXPECT_EQ(0, figures.emsHandle);
  EXPECT_EQ(2000, figures.elements);
  EXPECT_EQ(100000, figures.reservedBytes);
  EXPECT_EQ(rig.lastSize, figures.freeBytes);  // right after formatting
  EXPECT_EQ(slot.indexSegment + 642, figures.firstDataBlock);
  EXPECT_EQ(slot.indexSegment, figures.indexSegment);
}

TEST(RecordStoreAllocation, ExpandedLayoutOfTheFileArray) {
  StoreRig rig;
  // 392192 bytes round up to 24 pages of 16384 (393216 reserved). An index of 4001 entries x 5 +
  // 256 = 20261 bytes needs two of those pages.
  ASSERT_EQ(kStoreOk, rig.Allocate(kEms, FileArray, 392192, 4000));
  // 24 pages: 2 for the index of 4001 entries, 22 data pages.
  EXPECT_EQ(22 * 16373, rig.lastSize);
  // Data blocks are chained by logical page number, pages 2 to 23; the first has previous 0 and
  // the last has next 0.
  const auto blocks = rig.Blocks(FileArray);
  ASSERT_EQ(22u, blocks.size());
  EXPECT_EQ(16383, blocks.front().end);
  EXPECT_EQ(0, blocks.front().previous);
  EXPECT_EQ(3, blocks.front().next);
  EXPECT_EQ(22, blocks.back().previous);
  EXPECT_EQ(0, blocks.back().next);
  StoreFigures figures;
  ASSERT_EQ(kStoreOk, rig.Info(FileArray, figures));
  // The handle is nonzero for an expanded array, while the conventional test above expects 0.
  EXPECT_GE(figures.emsHandle, 1);
  EXPECT_EQ(393216, figures.reservedBytes);
  EXPECT_EQ(0xD000, figures.indexSegment);
  EXPECT_EQ(2, figures.firstDataBlock);
  EXPECT_EQ(rig.lastSize, figures.freeBytes);
  uint16_t freePages = 0, totalPages = 0;
  rig.expanded.PageCounts(freePages, totalPages);
  // The rig's default driver offers 128 pages, and this array holds all 24 of them.
  EXPECT_EQ(128 - 24, freePages);
}

TEST(RecordStoreAllocation, StatusCodes) {
  struct Case {
    const char* what;
    int function;
    int array;
    int32_t size;
    int capacity;
    int status;
  };
  // With size 100000, capacity 13049 is the last accepted and 13050 is refused, in both
  // placements. With capacity 2000 the index takes 10261 bytes, so the size must exceed it by at
  // least one byte. Arrays 0 to 19 are accepted; anything else, and any function other than the
  // two placements, answers kStoreBadFunction. In expanded memory, 63 pages are granted and 64 are
  // refused.
  const Case cases[] = {
      {"size 0", kConv, 1, 0, 10, kStoreSizeZero},
      {"size 0 expanded", kEms, 1, 0, 10, kStoreSizeZero},
      {"negative size", kConv, 1, -5, 10, kStoreSizeZero},
      {"largest capacity", kConv, 1, 100000, 13049, kStoreOk},
      {"one entry too many", kConv, 1, 100000, 13050, kStoreIndexTooLarge},
      {"one entry too many expanded", kEms, 1, 100000, 13050, kStoreIndexTooLarge},
      {"negative capacity", kConv, 1, 100000, -1, kStoreIndexTooLarge},
      {"index area as large as the size", kConv, 1, 10261, 2000, kStoreIndexTooLarge},
      {"index area one byte smaller", kConv, 1, 10262, 2000, kStoreOk},
      {"more than DOS has", kConv, 1, 500000, 10, kStoreNoMemory},
      {"64 pages", kEms, 1, 64 * 16384, 10, kStoreNoMemory},
      {"63 pages", kEms, 1, 63 * 16384, 10, kStoreOk},
      {"function 4", 4, 1, 1000, 10, kStoreBadFunction},
      {"function 0", 0, 1, 1000, 10, kStoreBadFunction},
      {"array 20", kConv, 20, 1000, 10, kStoreBadFunction},
      {"array -1", kConv, -1, 1000, 10, kStoreBadFunction},
      {"array 19", kConv, 19, 1000, 10, kStoreOk},
      {"array 0", kConv, 0, 1000, 10, kStoreOk},
  };
  for (const Case& c : cases) {
    // A fresh rig for each case keeps an earlier allocation from affecting the next.
    StoreRig rig;
    EXPECT_EQ(c.status, rig.Allocate(c.function, c.array, c.size, c.capacity)) << c.what;
  }
}

TEST(RecordStoreAllocation, RefusedBlockReportsTheLargestInParagraphs) {
  StoreRig rig;
  // When DOS cannot supply the block, lastSize is overwritten with the largest free block DOS
  // reports.
  const uint16_t largest = rig.dos.LargestFreeBlock();
  ASSERT_EQ(kStoreNoMemory, rig.Allocate(kConv, FileArray, 500000, 10));
  EXPECT_EQ(largest, rig.lastSize);
  int status = 0;
  // A refused allocation leaves the array unallocated.
  rig.store.PutRecord(FileArray, 1, "x", status);
  EXPECT_EQ(kStoreNotAllocated, status);
}

TEST(RecordStoreAllocation, ConventionalMemoryIsReusedButNeverEnlarged) {
  StoreRig rig;
  ASSERT_EQ(kStoreOk, rig.Allocate(kConv, FileArray, 50000, 100));
  const uint16_t segment = rig.Slot(FileArray).indexSegment;
  ASSERT_EQ(kStoreOk, rig.Put(FileArray, 1, "old"));
  // A smaller request reuses the same DOS block at the same segment and keeps the reserved 50000
  // bytes, but the array is reformatted, so the old record is gone.
  ASSERT_EQ(kStoreOk, rig.Allocate(kConv, FileArray, 40000, 50));
  EXPECT_EQ(segment, rig.Slot(FileArray).indexSegment);
  EXPECT_EQ("", rig.Text(FileArray, 1));  // formatted again
  StoreFigures figures;
  ASSERT_EQ(kStoreOk, rig.Info(FileArray, figures));
  EXPECT_EQ(50000, figures.reservedBytes);
  EXPECT_EQ(50, figures.elements);
  // A larger request is refused rather than enlarging the block. Unlike a refusal from DOS,
  // lastSize keeps the requested size, and the one block stays allocated.
  EXPECT_EQ(kStoreNoMemory, rig.Allocate(kConv, FileArray, 60000, 50));
  EXPECT_EQ(60000, rig.lastSize);  // untouched
  EXPECT_EQ(1, rig.dos.AllocatedBlockCount());
}

TEST(RecordStoreAllocation, IndexTooLargeKeepsTheMemoryButNotTheArray) {
  StoreRig rig;
  // 5000 bytes cannot hold the 10261-byte index of 2000 entries. The DOS block stays allocated,
  // but every record, control and info call sees the array as not allocated.
  ASSERT_EQ(kStoreIndexTooLarge, rig.Allocate(kConv, FileArray, 5000, 2000));
  EXPECT_EQ(1, rig.dos.AllocatedBlockCount());
  EXPECT_EQ(kStoreNotAllocated, rig.Put(FileArray, 1, "x"));
  EXPECT_EQ(kStoreNotAllocated, rig.Control(kStoreEmpty, FileArray));
  StoreFigures figures;
  EXPECT_EQ(kStoreNotAllocated, rig.Info(FileArray, figures));
  // A fitting capacity makes the same memory usable; release gives it back.
  ASSERT_EQ(kStoreOk, rig.Allocate(kConv, FileArray, 5000, 100));
  EXPECT_EQ(1, rig.dos.AllocatedBlockCount());
  EXPECT_EQ(kStoreOk, rig.Control(kStoreRelease, FileArray));
  EXPECT_EQ(0, rig.dos.AllocatedBlockCount());
}

TEST(RecordStoreAllocation, ExpandedIndexTooLargeReleasesThePages) {
  StoreRig rig;
  // One page cannot hold a 4000-entry index; in expanded memory the pages are handed back at once,
  // so no handle stays open.
  ASSERT_EQ(kStoreIndexTooLarge, rig.Allocate(kEms, FileArray, 16384, 4000));
  EXPECT_EQ(0, rig.expanded.OpenHandles());
  EXPECT_EQ(kStoreNotAllocated, rig.Put(FileArray, 1, "x"));
}

TEST(RecordStoreAllocation, ExpandedDriverMustBeThereAndRecentEnough) {
  struct Case {
    const char* what;
    dos::EmsConfig config;
    int status;
  };
  // Each config starts from the default, which other tests show working, and changes one field.
  // The variants are no memory, driver version 2.0 or 3.0, a failing status, or 64 KB, which is
  // fewer than the 7 pages that 100000 bytes need.
  dos::EmsConfig none;
  none.kilobytes = 0;
  dos::EmsConfig old;
  old.version = 0x20;
  dos::EmsConfig three;
  three.version = 0x30;
  dos::EmsConfig failing;
  failing.status = 0x80;
  dos::EmsConfig small;
  small.kilobytes = 64;
  const Case cases[] = {
      {"no driver", none, kStoreNoMemory},
      {"version 2.0", old, kStoreNoMemory},
      {"version 3.0", three, kStoreOk},
      {"status error", failing, kStoreNoMemory},
      {"too few pages", small, kStoreNoMemory},
  };
  for (const Case& c : cases) {
    StoreRig rig(400000, c.config);
    EXPECT_EQ(c.status, rig.Allocate(kEms, FileArray, 100000, 100)) << c.what;
    StoreFigures figures;
    // A failed expanded allocation must leave the array unallocated for Info as well.
    EXPECT_EQ(c.status == kStoreOk ? kStoreOk : kStoreNotAllocated, rig.Info(FileArray, figures)) << c.what;
  }
}

TEST(RecordStoreAllocation, ExpandedPagesAreReusedOrReplaced) {
  StoreRig rig;
  ASSERT_EQ(kStoreOk, rig.Allocate(kEms, FileArray, 3 * 16384, 100));
  const int handle = rig.Slot(FileArray).emsHandle;
  // A size that fits the held pages keeps the handle and the reserved three pages.
  ASSERT_EQ(kStoreOk, rig.Allocate(kEms, FileArray, 2 * 16384, 100));  // fits: same pages
  EXPECT_EQ(handle, rig.Slot(FileArray).emsHandle);
  EXPECT_EQ(3 * 16384, rig.Slot(FileArray).sizeBytes);
  // A larger size replaces the pages: one handle stays open, and only the five new pages are in
  // use.
  ASSERT_EQ(kStoreOk, rig.Allocate(kEms, FileArray, 5 * 16384, 100));  // more: new pages
  EXPECT_EQ(1, rig.expanded.OpenHandles());
  uint16_t freePages = 0, totalPages = 0;
  rig.expanded.PageCounts(freePages, totalPages);
  EXPECT_EQ(128 - 5, freePages);
}

TEST(RecordStoreAllocation, SwitchingPlacementGivesTheOldMemoryBack) {
  StoreRig rig;
  // Moving an array between placements frees the old memory, and later records go into the new
  // placement.
  ASSERT_EQ(kStoreOk, rig.Allocate(kEms, FileArray, 5 * 16384, 100));
  ASSERT_EQ(kStoreOk, rig.Allocate(kConv, FileArray, 20000, 100));
  EXPECT_EQ(0, rig.expanded.OpenHandles());
  EXPECT_EQ(1, rig.dos.AllocatedBlockCount());
  ASSERT_EQ(kStoreOk, rig.Put(FileArray, 1, "conventional"));
  EXPECT_EQ("conventional", rig.Text(FileArray, 1));
  ASSERT_EQ(kStoreOk, rig.Allocate(kEms, FileArray, 40000, 100));
  EXPECT_EQ(0, rig.dos.AllocatedBlockCount());
  ASSERT_EQ(kStoreOk, rig.Put(FileArray, 1, "expanded"));
  EXPECT_EQ("expanded", rig.Text(FileArray, 1));
}

TEST(RecordStoreAllocation, ReleaseAndEmpty) {
  StoreRig rig;
  const uint16_t largest = rig.dos.LargestFreeBlock();
  // Before any allocation, empty answers not allocated, but release answers a refusal of its own;
  // an array number past 19 is a bad function.
  EXPECT_EQ(kStoreNotAllocated, rig.Control(kStoreEmpty, FileArray));  // never allocated
  EXPECT_EQ(kStoreReleaseRefused, rig.Control(kStoreRelease, FileArray));
  EXPECT_EQ(kStoreBadFunction, rig.Control(kStoreEmpty, 20));
  ASSERT_EQ(kStoreOk, rig.Allocate(kConv, FileArray, 30000, 100));
  ASSERT_EQ(kStoreOk, rig.Allocate(kEms, DirArray, 30000, 100));
  EXPECT_EQ(kStoreOk, rig.Control(kStoreRelease, FileArray));
  EXPECT_EQ(kStoreOk, rig.Control(kStoreRelease, DirArray));
  // Releasing both arrays restores DOS's starting largest block and closes the expanded handle.
  EXPECT_EQ(largest, rig.dos.LargestFreeBlock());
  EXPECT_EQ(0, rig.expanded.OpenHandles());
  EXPECT_EQ(kStoreNotAllocated, rig.Put(FileArray, 1, "x"));
  EXPECT_EQ(kStoreNotAllocated, rig.Put(DirArray, 1, "x"));
}

TEST(RecordStoreAllocation, AnArrayWithoutDataBlocksIsAlwaysFull) {
  StoreRig rig;
  // 10262 bytes round up to 642 paragraphs, all taken by the 10261-byte index. No data block is
  // formatted, so free space is 0, the first data block is 0, and every store answers full.
  ASSERT_EQ(kStoreOk, rig.Allocate(kConv, FileArray, 10262, 2000));
  EXPECT_EQ(0, rig.lastSize);
  EXPECT_TRUE(rig.Blocks(FileArray).empty());
  EXPECT_EQ(kStoreFull, rig.Put(FileArray, 1, "x"));
  StoreFigures figures;
  ASSERT_EQ(kStoreOk, rig.Info(FileArray, figures));
  EXPECT_EQ(0, figures.freeBytes);
  EXPECT_EQ(0, figures.firstDataBlock);
}

// -------------------------------------------- behaviour in both placements

class RecordStorePlacement : public ::testing::TestWithParam<int> {
 protected:
  // Conventional: one 64 KB block and a shorter one. Expanded: 6 pages,
  // one for the index.
  void SetUp() override {
    // Conventional: 201 entries x 5 + 256 = 1261 bytes of index, 79 paragraphs, come before the
    // data.
    const int32_t size = GetParam() == kConv ? 100000 : 6 * 16384;
    ASSERT_EQ(kStoreOk, rig.Allocate(GetParam(), FileArray, size, 200));
    // formattedFree is the free space right after formatting, which emptying must restore.
    formattedFree = rig.lastSize;
  }
  StoreRig rig;
  int32_t formattedFree = 0;
};

INSTANTIATE_TEST_SUITE_P(Both, RecordStorePlacement, ::testing::Values(kConv, kEms),
                         [](const auto& info) { return info.param == kConv ? "Conventional" : "Expanded"; });

TEST_P(RecordStorePlacement, ElementNumbersAndFreeSlots) {
  struct Case {
    const char* what;
    int array;
    int element;
    int status;
  };
  // Elements 0 through the capacity of 200 are valid. An unallocated slot, or an array number
  // outside 0 to 19, answers not allocated in every record operation, whereas Allocate calls array
  // 20 a bad function.
  const Case cases[] = {
      {"element 0", FileArray, 0, kStoreOk},         {"last element", FileArray, 200, kStoreOk},
      {"one past", FileArray, 201, kStoreBadElement}, {"negative", FileArray, -1, kStoreBadElement},
      {"free slot", DirArray, 1, kStoreNotAllocated}, {"array 20", 20, 1, kStoreNotAllocated},
      {"array -1", -1, 1, kStoreNotAllocated},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(c.status, rig.Put(c.array, c.element, "abc")) << c.what;
    int status = 0;
    // Get still reports its status when given a null length pointer.
    rig.Get(c.array, c.element, 164, nullptr, &status);
    EXPECT_EQ(c.status, status) << c.what;
    EXPECT_EQ(c.status, rig.Delete(c.array, c.element)) << c.what;
  }
  StoreFigures figures;
  EXPECT_EQ(kStoreNotAllocated, rig.Info(DirArray, figures));
  EXPECT_EQ(kStoreNotAllocated, rig.Info(25, figures));
}

TEST_P(RecordStorePlacement, ReadingIntoBuffersOfEverySize) {
  const std::string record(100, 'r');
  ASSERT_EQ(kStoreOk, rig.Put(FileArray, 7, record));
  struct Case {
    size_t buffer;
    std::string expected;
    int length;
  };
  // A 164-byte buffer gets the record padded with spaces. A shorter buffer gets a cut copy and the
  // copied length. A zero-size buffer copies nothing but reports the full 100.
  const Case cases[] = {
      {164, record + std::string(64, ' '), 100},
      {12, std::string(12, 'r'), 12},
      {100, record, 100},
      {0, "", 100},  // nothing copied, the full length reported
  };
  for (const Case& c : cases) {
    int length = -1;
    EXPECT_EQ(c.expected, rig.Get(FileArray, 7, c.buffer, &length)) << c.buffer;
    EXPECT_EQ(c.length, length) << c.buffer;
  }
  int length = -1;
  // A missing record fills the buffer with spaces and reports length 0.
  EXPECT_EQ(std::string(164, ' '), rig.Get(FileArray, 8, 164, &length));  // no record
  EXPECT_EQ(0, length);
}

TEST_P(RecordStorePlacement, StoringEmptyTextRemovesTheRecord) {
  ASSERT_EQ(kStoreOk, rig.Put(FileArray, 3, "something"));
  // The old entry is kept so its record header can still be read once the entry is cleared.
  const IndexEntry entry = rig.Entry(FileArray, 3);
  ASSERT_EQ(kStoreOk, rig.Put(FileArray, 3, ""));
  int length = -1;
  EXPECT_EQ(std::string(164, ' '), rig.Get(FileArray, 3, 164, &length));
  EXPECT_EQ(0, length);
  EXPECT_EQ(IndexEntry{}, rig.Entry(FileArray, 3));
  uint8_t state = 0;
  uint16_t word = 0;
  // The freed record keeps its header: the state becomes kRecordFreed and the word holds its
  // length, 9 for "something", while the block counts one hole.
  rig.RecordHeader(FileArray, entry, state, word);
  EXPECT_EQ(kRecordFreed, state);
  EXPECT_EQ(9, word);
  EXPECT_EQ(1, rig.Blocks(FileArray).front().holes);
}

TEST_P(RecordStorePlacement, RecordsAreHeadedByTheirOwner) {
  ASSERT_EQ(kStoreOk, rig.Put(FileArray, 1, "first"));
  ASSERT_EQ(kStoreOk, rig.Put(FileArray, 9, "second"));
  const IndexEntry first = rig.Entry(FileArray, 1);
  const IndexEntry second = rig.Entry(FileArray, 9);
  // Each block starts with a 10-byte header and each record with a 3-byte one (state byte and
  // word). So record 1 starts at 13 and record 9 at 13 + 5 + 3 = 21.
  EXPECT_EQ(13, first.offset);  // after the block header and the record header
  EXPECT_EQ(5, first.length);
  EXPECT_EQ(13 + 5 + 3, second.offset);
  EXPECT_EQ(first.block, second.block);
  uint8_t state = 9;
  uint16_t word = 0;
  rig.RecordHeader(FileArray, second, state, word);
  EXPECT_EQ(kRecordLive, state);
  // A live record's word is five times its element number, 45 for element 9.
  EXPECT_EQ(45, word);
  const uint16_t firstBlockEnd = GetParam() == kConv ? 65535 : 16383;
  // The two records took 5 + 3 and 6 + 3 bytes, 17 in all.
  EXPECT_EQ(firstBlockEnd - 10 - 17, rig.Blocks(FileArray).front().free);
  StoreFigures figures;
  ASSERT_EQ(kStoreOk, rig.Info(FileArray, figures));
  EXPECT_EQ(formattedFree - 17, figures.freeBytes);
}

TEST_P(RecordStorePlacement, RemovingMovesLaterElementsDown) {
  for (int k = 1; k <= 5; ++k) ASSERT_EQ(kStoreOk, rig.Put(FileArray, k, "record " + std::to_string(k)));
  ASSERT_EQ(kStoreOk, rig.Put(FileArray, 200, "the last element"));
  // Deleting element 3 moves elements 4 to 200 down one place, leaving element 200 empty.
  ASSERT_EQ(kStoreOk, rig.Delete(FileArray, 3));
  EXPECT_EQ("record 1", rig.Text(FileArray, 1));
  EXPECT_EQ("record 2", rig.Text(FileArray, 2));
  EXPECT_EQ("record 4", rig.Text(FileArray, 3));
  EXPECT_EQ("record 5", rig.Text(FileArray, 4));
  EXPECT_EQ("", rig.Text(FileArray, 5));
  EXPECT_EQ("the last element", rig.Text(FileArray, 199));
  EXPECT_EQ("", rig.Text(FileArray, 200));
  // Owner words followed the entries: removing and compacting still work.
  for (int k : {3, 4, 199}) {
    uint8_t state = 0;
    uint16_t word = 0;
    rig.RecordHeader(FileArray, rig.Entry(FileArray, k), state, word);
    // Moved entries have their header words rewritten to five times their new element number.
    EXPECT_EQ(5 * k, word) << k;
  }
  StoreFigures figures;
  // Info compacts the array, and the records must still be found afterwards.
  ASSERT_EQ(kStoreOk, rig.Info(FileArray, figures));
  EXPECT_EQ("record 4", rig.Text(FileArray, 3));
  EXPECT_EQ("the last element", rig.Text(FileArray, 199));
  // Subtracting the 3-byte record header leaves 10, the block header size.
  EXPECT_EQ(10, rig.Entry(FileArray, 1).offset - 3);  // first record stays at the block start
  ASSERT_EQ(kStoreOk, rig.Delete(FileArray, 1));
  EXPECT_EQ("record 2", rig.Text(FileArray, 1));
  // Deleting element 200 has nothing after it to move, so element 1 is unchanged.
  ASSERT_EQ(kStoreOk, rig.Delete(FileArray, 200));  // the last one: nothing moves
  EXPECT_EQ("record 2", rig.Text(FileArray, 1));
}

TEST_P(RecordStorePlacement, EmptyingForgetsEveryRecord) {
  // Fifty 300-byte records, each 303 bytes with its header, spread over the data blocks.
  for (int k = 1; k <= 50; ++k) ASSERT_EQ(kStoreOk, rig.Put(FileArray, k, std::string(300, 'a' + k % 26)));
  ASSERT_EQ(kStoreOk, rig.Control(kStoreEmpty, FileArray));
  for (int k = 0; k <= 200; ++k) ASSERT_EQ("", rig.Text(FileArray, k)) << k;
  StoreFigures figures;
  ASSERT_EQ(kStoreOk, rig.Info(FileArray, figures));
  // Emptying restores the freshly formatted free space and clears every block's hole count.
  EXPECT_EQ(formattedFree, figures.freeBytes);
  for (const BlockHeader& block : rig.Blocks(FileArray)) EXPECT_EQ(0, block.holes);
}

// Fills the array with equal records until a store fails; answers the
// elements stored, per block number.
std::map<int, std::vector<int>> FillUp(StoreRig& rig, const std::string& text, int& failedElement) {
  // Elements are grouped by the block number in their index entry, so tests can pick records by
  // block.
  std::map<int, std::vector<int>> byBlock;
  for (int k = 1;; ++k) {
    const int status = rig.Put(FileArray, k, text);
    if (status != kStoreOk) {
      // Any failure other than full is reported but still ends the fill.
      EXPECT_EQ(kStoreFull, status);
      failedElement = k;
      return byBlock;
    }
    byBlock[rig.Entry(FileArray, k).block].push_back(k);
  }
}

TEST_P(RecordStorePlacement, NoRoomAndNoHolesAnswersTen) {
  int failed = 0;
  const auto byBlock = FillUp(rig, std::string(1000, 'x'), failed);
  // Every data block received records before the store filled up.
  EXPECT_EQ(rig.Blocks(FileArray).size(), byBlock.size());
  // The element whose store failed stays empty.
  EXPECT_EQ("", rig.Text(FileArray, failed));
  // A record that once had a place loses it when its replacement fails.
  EXPECT_EQ(kStoreFull, rig.Put(FileArray, 1, std::string(1500, 'y')));
  EXPECT_EQ("", rig.Text(FileArray, 1));
  // 70000 bytes exceeds any block, so no compaction can make room.
  EXPECT_EQ(kStoreFull, rig.Put(FileArray, 2, std::string(70000, 'z')));  // longer than any block
}

TEST_P(RecordStorePlacement, CompactionStopsAtTheFirstBlockWithRoom) {
  int failed = 0;
  const auto byBlock = FillUp(rig, std::string(1000, 'x'), failed);
  ASSERT_GE(byBlock.size(), 2u);
  // The fourth record of the first block and the third of the second are removed, leaving one hole
  // in each block.
  const int inFirst = byBlock.begin()->second[3];
  const int inSecond = std::next(byBlock.begin())->second[2];
  ASSERT_EQ(kStoreOk, rig.Put(FileArray, inFirst, ""));
  ASSERT_EQ(kStoreOk, rig.Put(FileArray, inSecond, ""));
  const auto before = rig.Blocks(FileArray);
  ASSERT_EQ(1, before[0].holes);
  ASSERT_EQ(1, before[1].holes);

  // Storing the failed element compacts the first block, which then has room, so the second block
  // is left as it was.
  ASSERT_EQ(kStoreOk, rig.Put(FileArray, failed, std::string(1000, 'n')));
  EXPECT_EQ(byBlock.begin()->first, rig.Entry(FileArray, failed).block);
  const auto after = rig.Blocks(FileArray);
  EXPECT_EQ(before[0].free, after[0].free);  // compacted by 1003, then used by 1003
  EXPECT_EQ(1, after[0].holes);              // stays set after compaction
  EXPECT_EQ(before[1].free, after[1].free);  // never touched
  // Records after the hole slid down and are still found.
  const std::vector<int>& first = byBlock.begin()->second;
  for (int k : first) {
    if (k == inFirst) continue;
    EXPECT_EQ(std::string(1000, 'x'), rig.Text(FileArray, k)) << k;
  }
  // first[4] slid into the place of first[3]: block header 10, record header 3, then three records
  // of 1003 bytes.
  EXPECT_EQ(rig.Entry(FileArray, first[4]).offset, 10 + 3 + 3 * 1003);
  EXPECT_EQ(std::string(1000, 'n'), rig.Text(FileArray, failed));
  // StoreInfo compacts the rest.
  StoreFigures figures;
  ASSERT_EQ(kStoreOk, rig.Info(FileArray, figures));
  // The second block gains back the 1003 bytes of its hole.
  EXPECT_EQ(before[1].free + 1003, rig.Blocks(FileArray)[1].free);
}

TEST_P(RecordStorePlacement, ABlockMustHaveMoreFreeBytesThanTheRecordNeeds) {
  const auto blocks = rig.Blocks(FileArray);
  // Leave 5 free bytes in every block, with a 103-byte record in the first.
  ASSERT_EQ(kStoreOk, rig.Put(FileArray, 1, std::string(100, 'a')));
  // Record 1 takes 103 bytes; record 2 fills the rest of the first block except 5 bytes, its own
  // 3-byte header included.
  ASSERT_EQ(kStoreOk, rig.Put(FileArray, 2, std::string(blocks[0].free - 103 - 3 - 5, 'b')));
  for (size_t b = 1; b < blocks.size(); ++b) {
    ASSERT_EQ(kStoreOk, rig.Put(FileArray, 2 + static_cast<int>(b), std::string(blocks[b].free - 3 - 5, 'c')));
  }
  for (const BlockHeader& block : rig.Blocks(FileArray)) ASSERT_EQ(5, block.free);
  ASSERT_EQ(kStoreOk, rig.Put(FileArray, 1, ""));
  // Compaction brings the first block to 108 free bytes: not enough for 108.
  EXPECT_EQ(kStoreFull, rig.Put(FileArray, 100, std::string(105, 'd')));
  EXPECT_EQ(108, rig.Blocks(FileArray).front().free);
  // 104 bytes need 107, one less than the 108 free, leaving 1.
  EXPECT_EQ(kStoreOk, rig.Put(FileArray, 100, std::string(104, 'd')));
  EXPECT_EQ(1, rig.Blocks(FileArray).front().free);
  // Five free bytes do not take a two-byte text (five bytes with its header).
  EXPECT_EQ(kStoreFull, rig.Put(FileArray, 101, "xx"));
  // One byte needs 4, fewer than the 5 free.
  EXPECT_EQ(kStoreOk, rig.Put(FileArray, 101, "x"));
}

// The longest record fits either placement; expanded memory holds not one
// byte more, however empty it is.
TEST_P(RecordStorePlacement, TheLongestRecordFitsEitherPlacement) {
  ASSERT_EQ(kStoreOk, rig.Put(FileArray, 1, std::string(kLongestRecord, 'p')));
  EXPECT_EQ(std::string(kLongestRecord, 'p'), rig.Text(FileArray, 1));
  // Only the expanded placement is checked for refusing one byte more.
  if (GetParam() == kEms) EXPECT_EQ(kStoreFull, rig.Put(FileArray, 2, std::string(kLongestRecord + 1, 'q')));
}

TEST_P(RecordStorePlacement, TwoArraysKeepTheirOwnRecords) {
  // The second array uses the same placement as the parameter.
  ASSERT_EQ(kStoreOk, rig.Allocate(GetParam(), DirArray, 3 * 16384, 100));
  for (int k = 1; k <= 100; ++k) {
    ASSERT_EQ(kStoreOk, rig.Put(FileArray, k, "file " + std::to_string(k)));
    ASSERT_EQ(kStoreOk, rig.Put(DirArray, k, "dir " + std::to_string(k)));
  }
  for (int k = 1; k <= 100; ++k) {
    ASSERT_EQ("file " + std::to_string(k), rig.Text(FileArray, k));
    ASSERT_EQ("dir " + std::to_string(k), rig.Text(DirArray, k));
  }
  ASSERT_EQ(kStoreOk, rig.Delete(DirArray, 1));
  ASSERT_EQ(kStoreOk, rig.Delete(FileArray, 100));
  EXPECT_EQ("dir 2", rig.Text(DirArray, 1));
  EXPECT_EQ("file 99", rig.Text(FileArray, 99));
}

// ------------------------------------------------ expanded-memory specifics

TEST(RecordStoreExpanded, CompactionNeedsConventionalWorkingSpace) {
  StoreRig rig(400000, dos::EmsConfig{}, 0);  // DOS has nothing to give
  ASSERT_EQ(kStoreOk, rig.Allocate(kEms, FileArray, 3 * 16384, 100));
  ASSERT_EQ(kStoreOk, rig.Put(FileArray, 1, "kept"));
  StoreFigures figures;
  // Info needs conventional working space to compact, so here it answers full.
  EXPECT_EQ(kStoreFull, rig.Info(FileArray, figures));
  int failed = 0;
  FillUp(rig, std::string(1000, 'x'), failed);
  ASSERT_EQ(kStoreOk, rig.Put(FileArray, 1, ""));
  // Storing into the hole needs compaction too; it fails, and the other records, element 2 among
  // them, stay as they were.
  EXPECT_EQ(kStoreFull, rig.Put(FileArray, failed, std::string(1000, 'y')));
  EXPECT_EQ("x", rig.Text(FileArray, 2).substr(0, 1));
  // No conventional block is left allocated after the failed compactions.
  EXPECT_EQ(0, rig.dos.AllocatedBlockCount());
}

TEST(RecordStoreExpanded, OperationsLeaveTheIndexMapped) {
  StoreRig rig;
  ASSERT_EQ(kStoreOk, rig.Allocate(kEms, FileArray, 392192, 4000));  // index on pages 0 and 1
  ASSERT_EQ(kStoreOk, rig.Allocate(kEms, DirArray, 131072, 1000));
  const uint16_t fileHandle = rig.Slot(FileArray).emsHandle;
  // Checks that physical pages 0 to 3 of the frame show the given handle's logical pages 0 to 3.
  auto indexMapped = [&](uint16_t handle) {
    for (int page = 0; page < 4; ++page) {
      uint16_t mappedHandle = 0, logical = 0;
      if (!rig.expanded.MappedAt(page, mappedHandle, logical) || mappedHandle != handle || logical != page) {
        return false;
      }
    }
    return true;
  };
  int status = 0;
  rig.store.PutRecord(FileArray, 3500, "x", status);
  EXPECT_TRUE(indexMapped(fileHandle));
  int length = 0;
  std::string buffer(164, ' ');
  rig.store.GetRecord(length, FileArray, 3500, buffer, status);
  EXPECT_TRUE(indexMapped(fileHandle));
  // Deleting element 1 moves element 3500 down to 3499, which the last check reads back.
  rig.store.DeleteRecord(FileArray, 1, status);
  EXPECT_TRUE(indexMapped(fileHandle));
  StoreFigures figures;
  rig.store.StoreInfo(FileArray, figures, status);
  EXPECT_TRUE(indexMapped(fileHandle));
  EXPECT_EQ("x", rig.Text(FileArray, 3499));
}

// ------------------------------------------------------- whole records

// GetWholeRecord pads a short record to the record buffer and never cuts a
// long one (a deep directory path); a failure keeps the store's status.
TEST(GetWholeRecordTest, PadsShortRecordsAndKeepsLongOnesWhole) {
  StoreRig rig;
  ASSERT_EQ(kStoreOk, rig.Allocate(kConv, DirArray, 30000, 100));
  const std::string longPath = "C:\\" + std::string(300, 'D') + "\\";
  ASSERT_EQ(kStoreOk, rig.Put(DirArray, 1, "XXYYLLLRRRRC:\\"));
  ASSERT_EQ(kStoreOk, rig.Put(DirArray, 2, longPath));
  struct Case {
    int element;
    std::string expected;
  } const cases[] = {
      {1, "XXYYLLLRRRRC:\\" + std::string(kRecordBufferLength - 14, ' ')},
      {2, longPath},
      {3, std::string(kRecordBufferLength, ' ')},
  };
  // Element 1 has 14 characters, padded to kRecordBufferLength. The longer path comes back whole.
  // The missing element 3 answers ok with only spaces.
  for (const auto& each : cases) {
    // The buffer starts with leftover text that every case must fully replace.
    std::string buffer = "left over";
    int status = -1;
    GetWholeRecord(rig.store, DirArray, each.element, buffer, status);
    EXPECT_EQ(kStoreOk, status) << each.element;
    EXPECT_EQ(each.expected, buffer) << each.element;
  }
  std::string buffer;
  int status = 0;
  // FileArray was never allocated here, so the store's status passes through.
  GetWholeRecord(rig.store, FileArray, 1, buffer, status);
  EXPECT_EQ(kStoreNotAllocated, status);
}

}  // namespace
}  // namespace quirval::catalogue
