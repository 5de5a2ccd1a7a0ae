/*
 * Keeps the DOS memory blocks as a map from data segment to size and owner, over one 640 KB
 * buffer. The map's order is the order in memory, and each block's header paragraph sits just
 * below its key. Allocate, Free and Resize serve allocated blocks. ShrinkHeap and GrowHeap move
 * the top of the program's block, which the constructor places against the top of memory. Memory
 * is split off behind a block or merged with the next one, so two free blocks never end up side by
 * side.
 */
#include "dos/dos_memory.h"

#include <algorithm>
#include <cstdlib>
#include <cstring>
#include <memory>

namespace quirval::dos {

namespace {

// Fresh blocks hold leftovers, as on the PC; a fixed pattern makes a reader
// of memory it never wrote fail the same way every run.
constexpr uint8_t kLeftoverByte = 0xE5;

// The operating system and the program's code keep at least this much at
// the bottom of memory.
constexpr uint32_t kSystemParagraphs = 0x0800;  // 32 KB

// Rounds up: 17 bytes need 2 paragraphs, 16 need 1. The 64-bit form lets GrowHeap add a request to
// the heap without wrapping.
uint64_t ParagraphsFor64(uint64_t bytes) { return (bytes + kParagraphBytes - 1) / kParagraphBytes; }
uint32_t ParagraphsFor(uint32_t bytes) { return static_cast<uint32_t>(ParagraphsFor64(bytes)); }

// Sizes answered to callers are 16-bit; anything larger reads as 0xFFFF.
uint16_t Clamp16(uint32_t value) { return static_cast<uint16_t>(std::min<uint32_t>(value, 0xFFFF)); }

}  // namespace

DosMemory::DosMemory(uint32_t heapFreeBytes)
    : bytes_(static_cast<uint8_t*>(std::calloc(kConventionalParagraphs, kParagraphBytes)), std::free) {
  if (!bytes_) std::abort();  // 640 KB: the host has no memory at all
  // Room above the system area, less one header paragraph for the program's block: (40960 - 2048 -
  // 1) * 16 = 622576 bytes.
  const uint32_t room = (kConventionalParagraphs - kSystemParagraphs - 1) * kParagraphBytes;
  heapBytes_ = std::min(heapFreeBytes, room);
  // The program's block runs to the top of memory; its header sits just
  // below its first paragraph.
  const uint32_t paragraphs = ParagraphsFor(heapBytes_);
  // With 400000 bytes: 25000 paragraphs, so the block starts at segment 15960 and its header sits
  // at 15959. Memory below it never enters the chain, so no call can hand it out.
  programSegment_ = kConventionalParagraphs - paragraphs;
  chain_[programSegment_] = Block{paragraphs, Owner::kProgram};
}

uint16_t DosMemory::Allocate(uint32_t paragraphs, uint16_t& segment, uint16_t& largest) {
  // Walks in ascending segment order, so the lowest block that fits wins. Inserting the split
  // remainder during the walk leaves this iterator and the block reference valid.
  for (auto it = chain_.begin(); it != chain_.end(); ++it) {
    Block& block = it->second;
    if (block.owner != Owner::kFree || block.paragraphs < paragraphs) continue;
    if (block.paragraphs > paragraphs) {
      // The rest stays free behind a header of its own.
      chain_[it->first + paragraphs + 1] = Block{block.paragraphs - paragraphs - 1, Owner::kFree};
    }
    block = Block{paragraphs, Owner::kAllocated};
    segment = static_cast<uint16_t>(it->first);
    std::memset(Address(segment), kLeftoverByte, paragraphs * kParagraphBytes);
    return kDosMemoryOk;
  }
  // Only a failure writes largest; a success leaves it as the caller passed it.
  largest = LargestFreeBlock();
  return kDosInsufficientMemory;
}

uint16_t DosMemory::Free(uint16_t segment) {
  auto it = chain_.find(segment);
  if (it == chain_.end() || it->second.owner != Owner::kAllocated) return kDosInvalidBlock;
  it->second.owner = Owner::kFree;
  // Joins the freed block with free neighbours on both sides, so freeing every block restores one
  // free area.
  Coalesce(it);
  return kDosMemoryOk;
}

uint16_t DosMemory::Resize(uint16_t segment, uint32_t paragraphs, uint16_t& largest) {
  auto it = chain_.find(segment);
  if (it == chain_.end() || it->second.owner != Owner::kAllocated) return kDosInvalidBlock;
  return ResizeBlock(it, paragraphs, largest);
}

uint16_t DosMemory::ResizeBlock(Chain::iterator it, uint32_t paragraphs, uint16_t& largest) {
  Block& block = it->second;
  auto next = std::next(it);
  const bool nextFree = next != chain_.end() && next->second.owner == Owner::kFree;
  // The next free block and its header paragraph both become room: own 10 plus a free 100 behind
  // it gives 111.
  const uint32_t available = block.paragraphs + (nextFree ? next->second.paragraphs + 1 : 0);
  // A refused request changes nothing, and largest reports what this block alone could reach.
  if (paragraphs > available) {
    largest = Clamp16(available);
    return kDosInsufficientMemory;
  }
  // Absorbing the free neighbour before any split makes the leftover tail one free block with it,
  // instead of two adjacent ones.
  if (nextFree) {
    block.paragraphs = available;
    chain_.erase(next);
  }
  if (block.paragraphs > paragraphs) {
    // Resizing 111 to 50 puts a free block of 60 at segment + 51.
    const uint32_t restSegment = it->first + paragraphs + 1;
    const uint32_t rest = block.paragraphs - paragraphs - 1;
    block.paragraphs = paragraphs;
    chain_[restSegment] = Block{rest, Owner::kFree};
  }
  return kDosMemoryOk;
}

void DosMemory::MergeWithNext(Chain::iterator it) {
  auto next = std::next(it);
  if (next == chain_.end() || next->second.owner != Owner::kFree) return;
  // The + 1 takes back the header paragraph of the swallowed block.
  it->second.paragraphs += next->second.paragraphs + 1;
  chain_.erase(next);
}

// Merging forward first lets a free previous block then swallow the already enlarged one. The
// iterator returned is the block that survives.
DosMemory::Chain::iterator DosMemory::Coalesce(Chain::iterator it) {
  MergeWithNext(it);
  if (it != chain_.begin()) {
    auto previous = std::prev(it);
    if (previous->second.owner == Owner::kFree) {
      MergeWithNext(previous);
      return previous;
    }
  }
  return it;
}

uint16_t DosMemory::LargestFreeBlock() const {
  uint32_t largest = 0;
  for (const auto& [segment, block] : chain_) {
    if (block.owner == Owner::kFree) largest = std::max(largest, block.paragraphs);
  }
  return Clamp16(largest);
}

uint16_t DosMemory::BlockParagraphs(uint16_t segment) const {
  auto it = chain_.find(segment);
  // The program's block and free blocks both read as 0, like segments that start no block.
  if (it == chain_.end() || it->second.owner != Owner::kAllocated) return 0;
  return Clamp16(it->second.paragraphs);
}

int DosMemory::AllocatedBlockCount() const {
  return static_cast<int>(std::count_if(chain_.begin(), chain_.end(), [](const auto& entry) {
    return entry.second.owner == Owner::kAllocated;
  }));
}

int32_t DosMemory::ShrinkHeap(int32_t bytes) {
  if (bytes <= 0) return 0;
  // A request beyond the heap takes only what is left, down to zero bytes.
  const uint32_t taken = std::min<uint32_t>(static_cast<uint32_t>(bytes), heapBytes_);
  heapBytes_ -= taken;
  auto it = chain_.find(programSegment_);
  uint16_t largest = 0;
  // The paragraph count rounds up, so a heap of 16368 bytes keeps 1023 paragraphs. Above it, 25000
  // - 1023 - 1 = 23976 free paragraphs appear.
  ResizeBlock(it, ParagraphsFor(heapBytes_), largest);  // a shrink always succeeds
  return static_cast<int32_t>(taken);
}

int32_t DosMemory::GrowHeap(int32_t bytes) {
  if (bytes <= 0) return 0;
  auto it = chain_.find(programSegment_);
  const uint64_t wanted = static_cast<uint64_t>(heapBytes_) + static_cast<uint32_t>(bytes);
  uint16_t largest = 0;
  uint32_t paragraphs = static_cast<uint32_t>(ParagraphsFor64(wanted));
  // When the whole growth does not fit, the block takes what it can reach: itself plus the free
  // block directly above and that block's header.
  if (ResizeBlock(it, paragraphs, largest) != kDosMemoryOk) {
    paragraphs = largest;
    ResizeBlock(it, paragraphs, largest);
  }
  // The heap grows to the wanted figure but never past its block's bytes. So the return may be
  // less than asked, or 0 when an allocated block sits directly above.
  const uint64_t heap = std::min<uint64_t>(wanted, static_cast<uint64_t>(it->second.paragraphs) * kParagraphBytes);
  const int32_t gained = static_cast<int32_t>(heap - heapBytes_);
  heapBytes_ = static_cast<uint32_t>(heap);
  return gained;
}

}  // namespace quirval::dos
