// Conventional memory: the 640 KB below the video buffer, as 16-byte
// paragraphs handed out in DOS memory blocks (allocate, free, resize,
// largest free block), and the program's own heap at the top of it.
//
// Layout: the operating system and the program's code sit at the bottom
// and are never handed out. The program's block follows; it holds the
// heap, whose free figure starts at 400,000 bytes and reaches the top of
// memory, so at start nothing is free for DOS allocations. Shrinking the
// heap hands the memory above it back to DOS as a free block; every block
// costs one paragraph of header in front of it (the memory control block),
// so a heap shrunk by n + 16 bytes leaves a largest free block of n bytes.
//
// The bytes of every block are real (Address), so the record store can
// keep its arrays in them.
#pragma once

#include <cstdint>
#include <map>
#include <memory>

namespace quirval::dos {

constexpr uint32_t kParagraphBytes = 16;
constexpr uint32_t kConventionalKilobytes = 640;
constexpr uint32_t kConventionalParagraphs = kConventionalKilobytes * 1024 / kParagraphBytes;
constexpr uint16_t kTopOfMemorySegment = 0xA000;
constexpr uint32_t kDefaultHeapFreeBytes = 400000;

// DOS error numbers these services answer.
enum DosMemoryError : uint16_t {
  kDosMemoryOk = 0,
  kDosInsufficientMemory = 8,
  kDosInvalidBlock = 9,
};

class DosMemory {
 public:
  // heapFreeBytes: the program heap's free figure at start (at most what
  // fits below the top of memory above the system area).
  explicit DosMemory(uint32_t heapFreeBytes = kDefaultHeapFreeBytes);

  // Function 48h: a block of paragraphs, first fit from low memory. On
  // failure answers 8 and largest receives the largest free block.
  uint16_t Allocate(uint32_t paragraphs, uint16_t& segment, uint16_t& largest);
  // Function 49h: gives an allocated block back (9 for anything else).
  uint16_t Free(uint16_t segment);
  // Function 4Ah: grows or shrinks an allocated block in place. A growth
  // that does not fit answers 8 with largest = the most the block can have.
  uint16_t Resize(uint16_t segment, uint32_t paragraphs, uint16_t& largest);
  // The largest block an allocation could get now, in paragraphs.
  uint16_t LargestFreeBlock() const;
  // Paragraphs of an allocated block, 0 when segment is not one.
  uint16_t BlockParagraphs(uint16_t segment) const;
  // Number of blocks currently allocated (not counting the program's).
  int AllocatedBlockCount() const;

  // Memory at segment:offset. Callers stay inside the blocks they own.
  uint8_t* Address(uint16_t segment, uint32_t offset = 0) {
    return &bytes_[static_cast<uint32_t>(segment) * kParagraphBytes + offset];
  }

  // The program heap's free bytes (what the run-time reports as free
  // memory outside its string space).
  uint32_t HeapFreeBytes() const { return heapBytes_; }
  // Shrinks the heap by up to bytes, handing that memory back to DOS;
  // answers the bytes actually taken from the heap (0 for a negative or
  // zero request).
  int32_t ShrinkHeap(int32_t bytes);
  // Grows the heap back by up to bytes, as far as the free memory directly
  // above it allows; answers the bytes regained.
  int32_t GrowHeap(int32_t bytes);

 private:
  enum class Owner : uint8_t { kFree, kProgram, kAllocated };
  struct Block {
    uint32_t paragraphs;  // data paragraphs, not counting the header
    Owner owner;
  };
  using Chain = std::map<uint32_t, Block>;  // keyed by data segment

  void MergeWithNext(Chain::iterator it);
  Chain::iterator Coalesce(Chain::iterator it);
  uint16_t ResizeBlock(Chain::iterator it, uint32_t paragraphs, uint16_t& largest);

  // Zero pages from the system until first written: memory no block ever
  // holds costs nothing.
  std::unique_ptr<uint8_t[], void (*)(void*)> bytes_;
  Chain chain_;
  uint32_t programSegment_;
  uint32_t heapBytes_;
};

}  // namespace quirval::dos
