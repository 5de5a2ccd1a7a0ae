// A record store on memory of its own, for the tests and benchmarks of the
// catalogue: conventional memory with most of the heap handed to DOS, and
// an expanded-memory driver.
#pragma once

#include <algorithm>
#include <string>
#include <string_view>
#include <vector>

#include "catalogue/record_sort.h"
#include "catalogue/record_store.h"
#include "catalogue/record_store_impl.h"
#include "dos/dos_memory.h"
#include "dos/ems.h"

namespace quirval::testing_support {

struct StoreRig {
  explicit StoreRig(uint32_t heapBytes = dos::kDefaultHeapFreeBytes,
                    dos::EmsConfig ems = dos::EmsConfig{}, int32_t handToDos = -1)
      : dos(heapBytes), expanded(ems), store(dos, expanded) {
    dos.ShrinkHeap(handToDos >= 0 ? handToDos : static_cast<int32_t>(heapBytes) - 16384);
  }

  int Allocate(int function, int array, int32_t size, int capacity) {
    int status = 0;
    store.StoreControl(function, array, size, capacity, status);
    lastSize = size;
    return status;
  }
  int Control(int function, int array) {
    int status = 0;
    int32_t size = 0;
    store.StoreControl(function, array, size, 0, status);
    return status;
  }
  int Put(int array, int element, std::string_view text) {
    int status = 0;
    store.PutRecord(array, element, text, status);
    return status;
  }
  // The record as a caller sees it in a buffer of bufferLength characters.
  std::string Get(int array, int element, size_t bufferLength, int* length = nullptr, int* status = nullptr) {
    std::string buffer(bufferLength, '#');
    int copied = -1, result = 0;
    store.GetRecord(copied, array, element, buffer, result);
    if (length) *length = copied;
    if (status) *status = result;
    return buffer;
  }
  // The whole record, trailing spaces of the buffer removed.
  std::string Text(int array, int element) {
    int length = 0;
    std::string buffer = Get(array, element, 70000, &length);
    return buffer.substr(0, static_cast<size_t>(length));
  }
  int Delete(int array, int element) {
    int status = 0;
    store.DeleteRecord(array, element, status);
    return status;
  }
  int Info(int array, catalogue::StoreFigures& figures) {
    int status = 0;
    store.StoreInfo(array, figures, status);
    return status;
  }

  catalogue::RecordStore::Impl& Impl() { return store.Internals(); }
  catalogue::StoreSlot& Slot(int array) { return *Impl().UsableSlot(array); }
  std::vector<catalogue::BlockHeader> Blocks(int array) { return Impl().Blocks(Slot(array)); }
  catalogue::IndexEntry Entry(int array, int element) { return Impl().OpenIndex(Slot(array)).Entry(element); }
  // The 3-byte header in front of a record: state and word.
  void RecordHeader(int array, const catalogue::IndexEntry& entry, uint8_t& state, uint16_t& word) {
    const uint8_t* block = Impl().DataBlock(Slot(array), entry.block, 0);
    state = block[entry.offset - 3];
    word = catalogue::ReadWord(block + entry.offset - 2);
    Impl().OpenIndex(Slot(array));
  }

  dos::DosMemory dos;
  dos::Ems expanded;
  catalogue::RecordStore store;
  int32_t lastSize = 0;
};

// The key's bytes of a record, piece after piece: what a sort of the record
// texts themselves orders by, for the models the store's sort is held to.
inline std::string SortKeyText(std::string_view record, const catalogue::SortKey& key) {
  std::string text;
  for (int i = 0; i < key.count; ++i) {
    const catalogue::SortKeyPiece& piece = key.pieces[i];
    const size_t start = static_cast<size_t>(std::max(piece.start, 1) - 1);
    if (start < record.size() && piece.length > 0) text += record.substr(start, static_cast<size_t>(piece.length));
  }
  return text;
}

}  // namespace quirval::testing_support
