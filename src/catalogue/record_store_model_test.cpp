// Long random sequences of store operations, checked after every step
// against a plain model of the arrays: the records, the index entries, the
// record headers (owner words and freed lengths), the free bytes and holes
// flag of every block. QUIRVAL_MODEL_STEPS sets the number of steps of each
// run (default 3000).
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdlib>
#include <map>
#include <random>

#include "catalogue/record_sort.h"
#include "testing/record_store_test_support.h"

namespace quirval::catalogue {
namespace {

using testing_support::StoreRig;

// Checks the record store against a plain model by running long random sequences of operations on
// both arrays and comparing every status and the memory afterwards. ModelArray keeps each
// element's text plus one ModelBlock per data block, whose ModelItems list the records in byte
// order, live or freed, so that offsets, free bytes and record headers can be recomputed. SetUp
// allocates each array through StoreRig and builds its model from the real block headers. Step
// applies one random operation to the store and the model alike, and Verify then compares record
// texts, index entries, block headers and each record header.
struct ModelItem {
  bool live;
  int element;      // live records
  // Length of the text alone, without the 3-byte header; for a freed item this is also the word
  // its header must hold.
  uint32_t length;
};

struct ModelBlock {
  uint8_t number = 0;
  uint32_t end = 0;
  // Starts just past the 10-byte block header, so a block ending at 16383 with one 20-byte record
  // has used 33 and Free() 16350.
  uint32_t used = kBlockHeaderBytes;  // end of the used area
  bool holes = false;
  std::vector<ModelItem> items;

  uint32_t Free() const { return end - used; }
  // Drops freed items and recounts the used area, keeping the live records in their order.
  void Compact() {
    std::erase_if(items, [](const ModelItem& item) { return !item.live; });
    used = kBlockHeaderBytes;
    for (const ModelItem& item : items) used += kRecordHeaderBytes + item.length;
  }
  void Append(int element, uint32_t length) {
    items.push_back(ModelItem{true, element, length});
    used += kRecordHeaderBytes + length;
  }
};

// Where a record lies: its block's number and its text offset.
struct Place {
  uint8_t block;
  uint16_t offset;
  // Orders places by block number, then by offset, so they can serve as map keys.
  bool operator<(const Place& other) const {
    return block != other.block ? block < other.block : offset < other.offset;
  }
};

class ModelArray {
 public:
  // One empty text per element 0..capacity; each block takes its end from the store's freshly
  // formatted header and starts empty.
  ModelArray(int capacity, const std::vector<BlockHeader>& headers, const std::vector<uint8_t>& numbers)
      : texts_(static_cast<size_t>(capacity) + 1) {
    for (size_t b = 0; b < headers.size(); ++b) {
      ModelBlock block;
      block.number = numbers[b];
      block.end = headers[b].end;
      blocks_.push_back(block);
    }
  }

  int Capacity() const { return static_cast<int>(texts_.size()) - 1; }
  const std::string& Text(int element) const { return texts_[static_cast<size_t>(element)]; }
  const std::vector<ModelBlock>& Blocks() const { return blocks_; }

  // Frees the old record first, so a failed or empty store leaves the element without one. A block
  // must have strictly more free bytes than text plus header: a 20-byte text needs 23, so a block
  // with exactly 23 free is passed over. The second pass compacts blocks with holes in chain order
  // and stops at the first that then fits; blocks compacted on the way stay compacted.
  int Put(int element, const std::string& text) {
    if (element < 0 || element > Capacity()) return kStoreBadElement;
    Free(element);
    if (text.empty()) return kStoreOk;
    const uint32_t needed = static_cast<uint32_t>(text.size()) + kRecordHeaderBytes;
    for (ModelBlock& block : blocks_) {
      if (block.Free() > needed) return Store(block, element, text);
    }
    for (ModelBlock& block : blocks_) {
      if (!block.holes) continue;
      block.Compact();
      if (block.Free() > needed) return Store(block, element, text);
    }
    return kStoreFull;
  }

  // Element 0 is accepted here as in Put. Owners above the deleted element drop by one; erasing
  // its text and appending an empty one at the end keeps capacity + 1 texts.
  int Delete(int element) {
    if (element < 0 || element > Capacity()) return kStoreBadElement;
    Free(element);
    for (ModelBlock& block : blocks_) {
      for (ModelItem& item : block.items) {
        if (item.live && item.element > element) --item.element;
      }
    }
    texts_.erase(texts_.begin() + element);
    texts_.emplace_back();
    return kStoreOk;
  }

  // Compacts only blocks with holes, then sums the free bytes of every block, the figure StoreInfo
  // reports.
  int32_t Info() {
    int32_t free = 0;
    for (ModelBlock& block : blocks_) {
      if (block.holes) block.Compact();
      free += static_cast<int32_t>(block.Free());
    }
    return free;
  }

  // Keeps the blocks and their ends, as the store keeps its memory, and forgets every record.
  void Empty() {
    for (ModelBlock& block : blocks_) {
      block.used = kBlockHeaderBytes;
      block.holes = false;
      block.items.clear();
    }
    std::fill(texts_.begin(), texts_.end(), std::string());
  }

  // Element of every record by its place.
  std::map<Place, int> Places() const {
    // Freed items are walked too so that later offsets stay right; only live ones are entered. The
    // first record of a block has its text at 13, just after the block and record headers.
    std::map<Place, int> places;
    for (const ModelBlock& block : blocks_) {
      uint32_t at = kBlockHeaderBytes;
      for (const ModelItem& item : block.items) {
        if (item.live) places[{block.number, static_cast<uint16_t>(at + kRecordHeaderBytes)}] = item.element;
        at += kRecordHeaderBytes + item.length;
      }
    }
    return places;
  }

  // The elements 1..count were reordered: newOwner[old element] = new one.
  void Reorder(const std::map<int, int>& newOwner) {
    // Works on a copy so each source text is read before any is overwritten; elements missing from
    // newOwner keep their text.
    std::vector<std::string> texts = texts_;
    for (const auto& [from, to] : newOwner) texts[static_cast<size_t>(to)] = texts_[static_cast<size_t>(from)];
    texts_ = texts;
    for (ModelBlock& block : blocks_) {
      for (ModelItem& item : block.items) {
        auto it = newOwner.find(item.element);
        if (item.live && it != newOwner.end()) item.element = it->second;
      }
    }
  }

 private:
  void Free(int element) {
    // An empty text means the element has no record, so no block gains a hole.
    if (texts_[static_cast<size_t>(element)].empty()) return;
    for (ModelBlock& block : blocks_) {
      for (ModelItem& item : block.items) {
        if (item.live && item.element == element) {
          item.live = false;
          block.holes = true;
        }
      }
    }
    texts_[static_cast<size_t>(element)].clear();
  }

  int Store(ModelBlock& block, int element, const std::string& text) {
    block.Append(element, static_cast<uint32_t>(text.size()));
    texts_[static_cast<size_t>(element)] = text;
    return kStoreOk;
  }

  std::vector<std::string> texts_;
  std::vector<ModelBlock> blocks_;
};

// A StoreControl function code, the size in bytes and the capacity for one array.
struct ArraySetup {
  int function;
  int32_t size;
  int capacity;
};

struct ModelRun {
  const char* name;
  ArraySetup files;
  ArraySetup dirs;
};

void PrintTo(const ModelRun& run, std::ostream* out) { *out << run.name; }

int StepsPerRun() {
  const char* text = std::getenv("QUIRVAL_MODEL_STEPS");
  // Unset, zero, negative or unparsable values all give 3000 steps.
  const int steps = text != nullptr ? std::atoi(text) : 0;
  return steps > 0 ? steps : 3000;
}

class RecordStoreModel : public ::testing::TestWithParam<ModelRun> {
 protected:
  void SetUp() override {
    for (int array : {FileArray, DirArray}) {
      const ArraySetup& setup = array == FileArray ? GetParam().files : GetParam().dirs;
      ASSERT_EQ(kStoreOk, rig.Allocate(setup.function, array, setup.size, setup.capacity));
      const std::vector<BlockHeader> headers = rig.Blocks(array);
      std::vector<uint8_t> numbers;
      const StoreSlot& slot = rig.Slot(array);
      for (size_t b = 0; b < headers.size(); ++b) {
        // Expanded blocks are numbered by logical page starting at firstBlock, conventional ones
        // from 0 in chain order.
        numbers.push_back(static_cast<uint8_t>(slot.Expanded() ? slot.firstBlock + b : b));
      }
      models.emplace(array, ModelArray(setup.capacity, headers, numbers));
    }
  }

  std::string RandomText() {
    const int kind = Pick(100);
    size_t length = 0;
    // About 5 in 100 texts are empty, 3 in 100 are 2000 to 19999 bytes long (beyond kLongestRecord
    // for many), 42 in 100 are 1 to 20 bytes and the other 50 are 1 to 400 bytes.
    if (kind < 5) {
      length = 0;  // removes the record
    } else if (kind < 8) {
      length = 2000 + Pick(18000);  // sometimes more than an expanded page holds
    } else {
      length = 1 + Pick(kind < 50 ? 20 : 400);
    }
    std::string text(length, ' ');
    // A small alphabet makes equal sort keys common; now and then any byte.
    const bool anyByte = Pick(10) == 0;
    for (char& c : text) c = static_cast<char>(anyByte ? Pick(256) : 'a' + Pick(3));
    return text;
  }

  int Pick(int range) { return std::uniform_int_distribution<int>(0, range - 1)(random); }

  void Step(int array) {
    ModelArray& model = models.at(array);
    const int capacity = model.Capacity();
    const int op = Pick(100);
    // Ranges over -1..capacity+1 so that both edges of the range and the bad-element status get
    // exercised.
    const int element = Pick(capacity + 3) - 1;  // now and then out of range
    // Out of 100 draws: 55 puts, 15 deletes, 8 info calls, 1 empty, 9 sorts and 12 gets.
    if (op < 55) {
      const std::string text = RandomText();
      ASSERT_EQ(model.Put(element, text), rig.Put(array, element, text)) << "put " << element;
    } else if (op < 70) {
      ASSERT_EQ(model.Delete(element), rig.Delete(array, element)) << "delete " << element;
    } else if (op < 78) {
      StoreFigures figures;
      ASSERT_EQ(kStoreOk, rig.Info(array, figures));
      ASSERT_EQ(model.Info(), figures.freeBytes) << "info";
    } else if (op < 79) {
      ASSERT_EQ(kStoreOk, rig.Control(kStoreEmpty, array));
      model.Empty();
    } else if (op < 88) {
      Sort(array, model);
    } else {
      int status = 0;
      // Only the status is checked here; the element is clamped into range so the call must
      // succeed.
      rig.Get(array, std::clamp(element, 0, capacity), 164, nullptr, &status);
      ASSERT_EQ(kStoreOk, status);
    }
  }

  void Sort(int array, ModelArray& model) {
    // count ranges over 0..capacity, keyStart over 1..6 and keyLength over 0..7.
    const int count = Pick(model.Capacity() + 1);
    const int order = Pick(2) == 0 ? kSortAscending : kSortDescending;
    const int keyStart = 1 + Pick(6);
    const int keyLength = Pick(8);
    // Taken before sorting: records stay where they are and only the index entries 1..count
    // change, so each sorted entry's place names the element that owned the record before.
    const std::map<Place, int> places = model.Places();
    int status = 0;
    SortRecords(rig.store, count, array, order, keyStart, keyLength, status);
    ASSERT_EQ(kStoreOk, status);

    // The new order must be a rearrangement of elements 1..count in key order.
    std::map<int, int> newOwner;
    std::vector<int> emptyOnes;
    for (int k = 1; k <= count; ++k) {
      const IndexEntry entry = rig.Entry(array, k);
      if (entry.offset == 0) {
        emptyOnes.push_back(k);
        continue;
      }
      auto it = places.find(Place{entry.block, entry.offset});
      ASSERT_NE(it, places.end()) << "sorted entry points at no record";
      ASSERT_GE(it->second, 1);
      ASSERT_LE(it->second, count);
      newOwner[it->second] = k;
    }
    // Elements without a record moved too; they are all alike.
    std::vector<int> oldEmpty;
    for (int k = 1; k <= count; ++k) {
      if (model.Text(k).empty()) oldEmpty.push_back(k);
    }
    ASSERT_EQ(oldEmpty.size(), emptyOnes.size());
    // Empty elements cannot be told apart, so they are paired in ascending order, old with new.
    for (size_t i = 0; i < oldEmpty.size(); ++i) newOwner[oldEmpty[i]] = emptyOnes[i];
    model.Reorder(newOwner);
    auto key = [&](int k) {
      const std::string& text = model.Text(k);
      // A record shorter than keyStart gives an empty key; substr clips keys that run past the end
      // of the text.
      return static_cast<size_t>(keyStart - 1) >= text.size() ? std::string()
                                                               : text.substr(keyStart - 1, keyLength);
    };
    // Only neighbouring keys are compared, which is enough to prove the whole range is ordered.
    for (int k = 1; k < count; ++k) {
      const int compare = key(k).compare(key(k + 1));
      ASSERT_TRUE(order == kSortAscending ? compare <= 0 : compare >= 0) << "out of order at " << k;
    }
  }

  void Verify(int array) {
    const ModelArray& model = models.at(array);
    for (int k = 0; k <= model.Capacity(); ++k) {
      int length = -1;
      const std::string& text = model.Text(k);
      // Asking for three bytes beyond the text checks both the copy and its padding with spaces,
      // and length must be the full record length.
      const std::string buffer = rig.Get(array, k, text.size() + 3, &length);
      ASSERT_EQ(static_cast<int>(text.size()), length) << "element " << k;
      ASSERT_EQ(text + "   ", buffer) << "element " << k;
    }
    std::map<Place, int> places = model.Places();
    for (int k = 0; k <= model.Capacity(); ++k) {
      const IndexEntry entry = rig.Entry(array, k);
      if (model.Text(k).empty()) {
        // An element without a record must have an all-zero entry, not just offset 0.
        ASSERT_EQ(IndexEntry{}, entry) << "element " << k;
        continue;
      }
      ASSERT_EQ(model.Text(k).size(), entry.length);
      auto it = places.find(Place{entry.block, entry.offset});
      ASSERT_NE(it, places.end()) << "element " << k;
      ASSERT_EQ(k, it->second) << "element " << k;
    }
    const std::vector<BlockHeader> headers = rig.Blocks(array);
    ASSERT_EQ(model.Blocks().size(), headers.size());
    for (size_t b = 0; b < headers.size(); ++b) {
      const ModelBlock& block = model.Blocks()[b];
      ASSERT_EQ(block.Free(), headers[b].free) << "block " << b;
      ASSERT_EQ(block.holes ? 1 : 0, headers[b].holes) << "block " << b;
      uint32_t at = kBlockHeaderBytes;
      for (const ModelItem& item : block.items) {
        uint8_t state = 0;
        uint16_t word = 0;
        rig.RecordHeader(array, IndexEntry{block.number, static_cast<uint16_t>(at + 3), 0}, state, word);
        ASSERT_EQ(item.live ? kRecordLive : kRecordFreed, state) << "block " << b << " at " << at;
        // A live header holds its owner entry's offset, element x 5; a freed header holds the
        // freed text's length.
        ASSERT_EQ(item.live ? item.element * 5 : static_cast<int>(item.length), word) << "block " << b << " at " << at;
        at += kRecordHeaderBytes + item.length;
      }
    }
  }

  StoreRig rig;
  std::map<int, ModelArray> models;
  // The fixed seed makes every run repeat the same sequence.
  std::mt19937 random{20240601};
};

TEST_P(RecordStoreModel, RandomOperationsAgreeWithTheModel) {
  const int steps = StepsPerRun();
  for (int step = 0; step < steps; ++step) {
    // DirArray gets one step in three, FileArray the rest; only the array just changed is verified
    // until the end.
    const int array = Pick(3) == 0 ? DirArray : FileArray;
    ASSERT_NO_FATAL_FAILURE(Step(array)) << "step " << step;
    ASSERT_NO_FATAL_FAILURE(Verify(array)) << "step " << step;
  }
  ASSERT_NO_FATAL_FAILURE(Verify(FileArray));
  ASSERT_NO_FATAL_FAILURE(Verify(DirArray));
}

// Small arrays so that blocks fill, compaction runs and stores fail often.
const ModelRun kRuns[] = {
    {"Conventional", {kStoreAllocateConventional, 80000, 250}, {kStoreAllocateConventional, 9000, 60}},
    {"Expanded", {kStoreAllocateExpanded, 5 * 16384, 250}, {kStoreAllocateExpanded, 2 * 16384, 60}},
    {"Mixed", {kStoreAllocateExpanded, 4 * 16384, 250}, {kStoreAllocateConventional, 9000, 60}},
};

// Each run becomes one instance named after its name field; Mixed keeps FileArray in expanded
// pages and DirArray in conventional memory.
INSTANTIATE_TEST_SUITE_P(Placements, RecordStoreModel, ::testing::ValuesIn(kRuns),
                         [](const auto& info) { return std::string(info.param.name); });

}  // namespace
}  // namespace quirval::catalogue
