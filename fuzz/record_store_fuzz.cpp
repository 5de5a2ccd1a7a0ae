// Fuzzes the record store with sequences of operations on two arrays, one
// in conventional and one in expanded memory, both small so that blocks
// fill, holes appear and compaction runs. A plain model (the text of every
// element) is kept beside the store; after every step each element must read
// back as the model says and the free bytes may never exceed what was
// allocated.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string>
#include <vector>

#include "testing/record_store_test_support.h"
#include "testing/fuzz_test_support.h"

namespace {

using quirval::testing_support::FuzzReader;
using quirval::testing_support::Require;

constexpr int kCapacity = 40;
constexpr int32_t kArrayBytes = 6000;
constexpr size_t kLongestText = 1024;

struct ArrayModel {
  int array = 0;
  int function = 0;  // how it is allocated
  bool allocated = false;
  std::vector<std::string> texts = std::vector<std::string>(kCapacity + 1);
};

void Allocate(quirval::testing_support::StoreRig& rig, ArrayModel& model) {
  model.allocated = rig.Allocate(model.function, model.array, kArrayBytes, kCapacity) == 0;
  model.texts.assign(kCapacity + 1, std::string());
}

// Element numbers reach one past the capacity, and 0, to test the checks.
int Element(FuzzReader& in) { return in.Byte() % (kCapacity + 2); }

std::string Text(FuzzReader& in) {
  const uint8_t code = in.Byte();
  // Lengths from 0 to about 1000, so one record can fill much of a block.
  const size_t length = code < 200 ? code % 170 : static_cast<size_t>(code) * 4;
  return std::string(length, static_cast<char>('A' + in.Byte() % 26));
}

void Step(quirval::testing_support::StoreRig& rig, ArrayModel& model, FuzzReader& in) {
  using namespace quirval::catalogue;
  const uint8_t op = in.Byte() % 6;
  if (!model.allocated) {
    Allocate(rig, model);
    return;
  }
  if (op == 0 || op == 1) {
    const int element = Element(in);
    const std::string text = Text(in);
    const int status = rig.Put(model.array, element, text);
    if (element > kCapacity) {
      Require(status == kStoreBadElement);
    } else if (status == kStoreOk) {
      model.texts[element] = text;
    } else {
      Require(status == kStoreFull);
      model.texts[element].clear();  // a failed store leaves no record
    }
  } else if (op == 2) {
    const int element = Element(in);
    const int status = rig.Delete(model.array, element);
    if (element > kCapacity) {
      Require(status == kStoreBadElement);
    } else {
      Require(status == kStoreOk);
      model.texts.erase(model.texts.begin() + element);
      model.texts.emplace_back();
    }
  } else if (op == 3) {
    StoreFigures figures;
    Require(rig.Info(model.array, figures) == kStoreOk);
    Require(figures.freeBytes >= 0 && figures.freeBytes <= figures.reservedBytes);
    Require(figures.elements == kCapacity);
  } else if (op == 4) {
    Require(rig.Control(kStoreEmpty, model.array) == kStoreOk);
    model.texts.assign(kCapacity + 1, std::string());
  } else {
    Require(rig.Control(kStoreRelease, model.array) == kStoreOk);
    model.allocated = false;
  }
}

void Check(quirval::testing_support::StoreRig& rig, const ArrayModel& model) {
  if (!model.allocated) return;
  for (int element = 1; element <= kCapacity; ++element) {
    int length = 0;
    const std::string buffer = rig.Get(model.array, element, kLongestText, &length);
    Require(buffer.compare(0, static_cast<size_t>(length), model.texts[element]) == 0 &&
            static_cast<size_t>(length) == model.texts[element].size());
  }
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* bytes, size_t length) {
  using namespace quirval::catalogue;
  // Small memories: each run builds its own.
  quirval::dos::EmsConfig ems;
  ems.kilobytes = 128;
  quirval::testing_support::StoreRig rig(48000, ems);
  FuzzReader in{bytes, length};
  ArrayModel conventional{FileArray, kStoreAllocateConventional};
  ArrayModel expanded{DirArray, kStoreAllocateExpanded};
  Allocate(rig, conventional);
  Allocate(rig, expanded);
  Require(conventional.allocated && expanded.allocated);
  for (int steps = 0; !in.Empty() && steps < 400; ++steps) {
    ArrayModel& model = in.Byte() & 1 ? expanded : conventional;
    Step(rig, model, in);
    Check(rig, model);
  }
  return 0;
}
