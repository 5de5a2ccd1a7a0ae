/*
 * Checks the block chain, the heap that gives memory to it and the byte buffer behind them,
 * through sizes worked out from the default 400000-byte heap.
 */
#include "dos/dos_memory.h"

#include <gtest/gtest.h>

#include <cstring>

namespace quirval::dos {
namespace {

TEST(DosMemoryTest, AtStartTheProgramHoldsAllMemory) {
  DosMemory memory;
  EXPECT_EQ(400000u, memory.HeapFreeBytes());
  EXPECT_EQ(0, memory.LargestFreeBlock());
  uint16_t segment = 0, largest = 99;
  EXPECT_EQ(kDosInsufficientMemory, memory.Allocate(1, segment, largest));
  EXPECT_EQ(0, largest);
}

TEST(DosMemoryTest, ShrinkingTheHeapFreesMemoryBehindOneBlockHeader) {
  DosMemory memory;
  // The heap falls to 16368 bytes, which is 1023 paragraphs. The 23977 paragraphs above it become
  // 23976 free plus one header.
  EXPECT_EQ(383632, memory.ShrinkHeap(383616 + 16));
  EXPECT_EQ(400000u - 383632u, memory.HeapFreeBytes());
  EXPECT_EQ(383616 / 16, memory.LargestFreeBlock());
  EXPECT_EQ(0, memory.ShrinkHeap(-5));
  EXPECT_EQ(0, memory.ShrinkHeap(0));
  // More than there is: the heap goes down to nothing.
  EXPECT_EQ(16368, memory.ShrinkHeap(1000000));
  EXPECT_EQ(0u, memory.HeapFreeBytes());
}

TEST(DosMemoryTest, FirstFitSplitAndCoalesce) {
  DosMemory memory;
  memory.ShrinkHeap(100000);
  const uint16_t free = memory.LargestFreeBlock();
  uint16_t a = 0, b = 0, c = 0, largest = 0;
  ASSERT_EQ(kDosMemoryOk, memory.Allocate(100, a, largest));
  ASSERT_EQ(kDosMemoryOk, memory.Allocate(200, b, largest));
  ASSERT_EQ(kDosMemoryOk, memory.Allocate(300, c, largest));
  EXPECT_EQ(a + 101, b);  // one header paragraph between blocks
  EXPECT_EQ(b + 201, c);
  // 603 is 100 + 200 + 300 data paragraphs plus the three headers split off the free area.
  EXPECT_EQ(free - 603, memory.LargestFreeBlock());
  EXPECT_EQ(3, memory.AllocatedBlockCount());

  // A freed hole is reused first fit.
  ASSERT_EQ(kDosMemoryOk, memory.Free(b));
  uint16_t d = 0;
  // First fit finds b's 200-paragraph hole before the large free area above, and leaves 149 free
  // behind d.
  ASSERT_EQ(kDosMemoryOk, memory.Allocate(50, d, largest));
  EXPECT_EQ(b, d);
  // Freeing everything gives the whole free area back as one block.
  EXPECT_EQ(kDosMemoryOk, memory.Free(a));
  EXPECT_EQ(kDosMemoryOk, memory.Free(c));
  // Freeing c joins it with the hole before it and the free area after. Freeing d then joins a, d
  // and all that follows into the original free area.
  EXPECT_EQ(kDosMemoryOk, memory.Free(d));
  EXPECT_EQ(free, memory.LargestFreeBlock());
  EXPECT_EQ(0, memory.AllocatedBlockCount());
}

TEST(DosMemoryTest, FreeAndResizeRefuseWhatIsNotAnAllocatedBlock) {
  DosMemory memory;
  memory.ShrinkHeap(100000);
  uint16_t a = 0, largest = 0;
  ASSERT_EQ(kDosMemoryOk, memory.Allocate(10, a, largest));
  // Only a block's own data segment is a key in the chain; a segment inside the block is not.
  EXPECT_EQ(kDosInvalidBlock, memory.Free(a + 1));
  EXPECT_EQ(kDosInvalidBlock, memory.Free(0));
  EXPECT_EQ(kDosMemoryOk, memory.Free(a));
  EXPECT_EQ(kDosInvalidBlock, memory.Free(a));  // twice
  EXPECT_EQ(kDosInvalidBlock, memory.Resize(a, 5, largest));
}

TEST(DosMemoryTest, ResizeGrowsIntoFreeMemoryAndReportsTheMost) {
  DosMemory memory;
  memory.ShrinkHeap(100000);
  uint16_t a = 0, b = 0, largest = 0;
  ASSERT_EQ(kDosMemoryOk, memory.Allocate(10, a, largest));
  ASSERT_EQ(kDosMemoryOk, memory.Allocate(10, b, largest));
  // b is allocated, so a has no free neighbour and can reach only its own 10 paragraphs.
  EXPECT_EQ(kDosInsufficientMemory, memory.Resize(a, 11, largest));
  EXPECT_EQ(10, largest);  // b sits right behind a
  ASSERT_EQ(kDosMemoryOk, memory.Free(b));
  // The freed b was merged with the free area above it, so a can grow far past b's old size.
  ASSERT_EQ(kDosMemoryOk, memory.Resize(a, 500, largest));
  EXPECT_EQ(500, memory.BlockParagraphs(a));
  ASSERT_EQ(kDosMemoryOk, memory.Resize(a, 20, largest));
  EXPECT_EQ(20, memory.BlockParagraphs(a));
  uint16_t c = 0;
  ASSERT_EQ(kDosMemoryOk, memory.Allocate(5, c, largest));
  EXPECT_EQ(a + 21, c);  // the shrunk tail is free again
}

TEST(DosMemoryTest, GrowingTheHeapBackNeedsTheMemoryAboveIt) {
  DosMemory memory;
  memory.ShrinkHeap(50016);
  uint16_t a = 0, largest = 0;
  ASSERT_EQ(kDosMemoryOk, memory.Allocate(100, a, largest));
  // The heap's reach is its own 21874 paragraphs, which already hold its 349984 bytes, so nothing
  // is gained.
  EXPECT_EQ(0, memory.GrowHeap(50000));  // the block sits right above the heap
  ASSERT_EQ(kDosMemoryOk, memory.Free(a));
  EXPECT_EQ(50000, memory.GrowHeap(50000));
  EXPECT_EQ(400000u - 16u, memory.HeapFreeBytes());
  // The previous growth put the heap at 399984 bytes in 24999 paragraphs. That left a zero-size
  // free block whose header paragraph is the last 16 bytes below the top.
  EXPECT_EQ(16, memory.GrowHeap(100000));  // never past the top of memory
  EXPECT_EQ(400000u, memory.HeapFreeBytes());
}

TEST(DosMemoryTest, BlocksHoldTheirOwnBytes) {
  DosMemory memory;
  memory.ShrinkHeap(200000);
  uint16_t a = 0, b = 0, largest = 0;
  ASSERT_EQ(kDosMemoryOk, memory.Allocate(4096, a, largest));
  ASSERT_EQ(kDosMemoryOk, memory.Allocate(4096, b, largest));
  std::memset(memory.Address(a), 0x11, 4096 * 16);
  std::memset(memory.Address(b), 0x22, 4096 * 16);
  // Offset 65535 is the last byte of a 4096-paragraph block.
  EXPECT_EQ(0x11, *memory.Address(a, 65535));
  EXPECT_EQ(0x22, *memory.Address(b));
  EXPECT_LE(static_cast<uint32_t>(b) + 4096, kConventionalParagraphs);
}

}  // namespace
}  // namespace quirval::dos
