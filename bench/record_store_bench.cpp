// The record store with a full catalogue of 4000 file records, in
// conventional and in expanded memory: sorting by each key of the sort
// menu, storing and reading, and compaction.
#include <benchmark/benchmark.h>

#include <algorithm>
#include <chrono>
#include <random>
#include <utility>

#include "catalogue/record_sort.h"
#include "testing/record_store_test_support.h"
#include "catalogue/record_codec.h"
#include "catalogue/records.h"
#include "testing/bench_table_test_support.h"

namespace quirval {

using catalogue::DecodeFileRow;
using catalogue::EncodeFileRow;
using catalogue::FileArray;
using catalogue::FileRow;
using catalogue::RecordDate;
using catalogue::RecordTime;
using catalogue::SortKey;
using catalogue::SortRecords;
using catalogue::StoreFigures;
using catalogue::kAttributeArchive;
using catalogue::kRecordBufferLength;
using catalogue::kSortAscending;
using catalogue::kSortByDate;
using catalogue::kSortByDirPath;
using catalogue::kSortByName;
using catalogue::kSortByTime;
using catalogue::kStoreAllocateConventional;
using catalogue::kStoreAllocateExpanded;
using catalogue::kStoreEmpty;
using catalogue::kStoreOk;
namespace {

using testing_support::SortKeyText;
using testing_support::StoreRig;

constexpr int kRecords = 4000;

// The date and time of DOS date and time words.
RecordDate DateOfDos(uint16_t word) { return {(word >> 5) & 0x0F, word & 0x1F, 1980 + (word >> 9)}; }
RecordTime TimeOfDos(uint16_t word) { return {word >> 11, (word >> 5) & 0x3F, (word & 0x1F) * 2}; }

// A recursive listing: 4000 files spread over 40 directories, with the
// dates, times and names of a real disk (many equal dates and paths).
std::vector<std::string> Catalogue() {
  std::mt19937 random(1993);
  std::vector<std::string> records;
  for (int k = 0; k < kRecords; ++k) {
    FileRow row;
    std::string name;
    for (int c = 0; c < 1 + static_cast<int>(random() % 8); ++c) name += static_cast<char>('A' + random() % 26);
    row.name = name + "." + (random() % 2 ? "EXE" : "COM");
    row.size = random() % 500000;
    row.brandPosition = row.size + 1;
    row.date = DateOfDos(
        static_cast<uint16_t>((10 + random() % 20) << 9 | (1 + random() % 12) << 5 | (1 + random() % 28)));
    row.time = TimeOfDos(static_cast<uint16_t>((random() % 24) << 11 | (random() % 60) << 5 | random() % 30));
    row.attributes = kAttributeArchive;
    row.dirPath = "C:\\PROJECTS\\DIR" + std::to_string(k / 100) + "\\";
    records.push_back(EncodeFileRow(row));
  }
  return records;
}

struct FullStore {
  explicit FullStore(int function) : rig(600000) {
    const int32_t size = function == kStoreAllocateConventional ? 560000 : 36 * 16384;
    if (rig.Allocate(function, FileArray, size, kRecords) != kStoreOk) std::abort();
    Fill();
  }
  void Fill() {
    rig.Control(kStoreEmpty, FileArray);
    for (int k = 0; k < kRecords; ++k) {
      if (rig.Put(FileArray, k + 1, records[static_cast<size_t>(k)]) != kStoreOk) std::abort();
    }
  }
  std::vector<std::string> records = Catalogue();
  StoreRig rig;
};

const SortKey kKeys[] = {kSortByName, kSortByDirPath, kSortByTime, kSortByDate};

void BM_SortRecords(benchmark::State& state) {
  FullStore store(static_cast<int>(state.range(0)));
  const SortKey key = kKeys[state.range(1)];
  for (auto _ : state) {
    state.PauseTiming();
    store.Fill();
    state.ResumeTiming();
    int status = 0;
    SortRecords(store.rig.store, kRecords, FileArray, kSortAscending, key, status);
    benchmark::DoNotOptimize(status);
  }
}
BENCHMARK(BM_SortRecords)
    ->ArgNames({"placement", "key"})
    ->ArgsProduct({{kStoreAllocateConventional, kStoreAllocateExpanded}, {0, 1, 2, 3}})
    ->Unit(benchmark::kMillisecond);

// A listing of one directory sorted by path: every key is equal.
void BM_SortOneDirectoryByPath(benchmark::State& state) {
  FullStore store(static_cast<int>(state.range(0)));
  for (std::string& record : store.records) {
    FileRow row = DecodeFileRow(record).value();
    // Padded to the length it had: only the keys change.
    const size_t length = row.dirPath.size();
    row.dirPath = "C:\\WORK\\";
    row.dirPath.resize(length, ' ');
    record = EncodeFileRow(row);
  }
  for (auto _ : state) {
    state.PauseTiming();
    store.Fill();
    state.ResumeTiming();
    int status = 0;
    SortRecords(store.rig.store, kRecords, FileArray, kSortAscending, kSortByDirPath, status);
    benchmark::DoNotOptimize(status);
  }
}
BENCHMARK(BM_SortOneDirectoryByPath)
    ->ArgName("placement")
    ->Arg(kStoreAllocateConventional)
    ->Arg(kStoreAllocateExpanded)
    ->Unit(benchmark::kMillisecond);

void BM_StoreAndRead(benchmark::State& state) {
  FullStore store(static_cast<int>(state.range(0)));
  std::string buffer(kRecordBufferLength, ' ');
  for (auto _ : state) {
    store.Fill();
    for (int k = 1; k <= kRecords; ++k) {
      int length = 0, status = 0;
      store.rig.store.GetRecord(length, FileArray, k, buffer, status);
      benchmark::DoNotOptimize(buffer.data());
    }
  }
  state.SetItemsProcessed(state.iterations() * kRecords);
}
BENCHMARK(BM_StoreAndRead)
    ->ArgName("placement")
    ->Arg(kStoreAllocateConventional)
    ->Arg(kStoreAllocateExpanded)
    ->Unit(benchmark::kMillisecond);

// Every other record replaced by an empty text, then StoreInfo compacts
// every block.
void BM_Compaction(benchmark::State& state) {
  FullStore store(static_cast<int>(state.range(0)));
  for (auto _ : state) {
    state.PauseTiming();
    store.Fill();
    for (int k = 1; k <= kRecords; k += 2) store.rig.Put(FileArray, k, "");
    state.ResumeTiming();
    StoreFigures figures;
    store.rig.Info(FileArray, figures);
    benchmark::DoNotOptimize(figures.freeBytes);
  }
}
BENCHMARK(BM_Compaction)
    ->ArgName("placement")
    ->Arg(kStoreAllocateConventional)
    ->Arg(kStoreAllocateExpanded)
    ->Unit(benchmark::kMillisecond);

// The sort by time and by date of the listing in expanded memory beside a
// plain std::sort of the same key texts with their element numbers (what
// any list sorts at the least): the best of 30 runs each, in the table.
double MillisecondsSince(std::chrono::steady_clock::time_point start) {
  return std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - start).count();
}

// run answers the milliseconds of the part it times.
template <typename Run>
double BestOf30(Run run) {
  double best = 1e9;
  for (int round = 0; round < 30; ++round) best = std::min(best, run());
  return best;
}

void BM_SortBesidePlainSort(benchmark::State& state) {
  const bool byTime = state.range(0) == 0;
  const SortKey key = byTime ? kSortByTime : kSortByDate;
  FullStore store(kStoreAllocateExpanded);
  std::vector<std::pair<std::string, int>> plain;
  for (int k = 0; k < kRecords; ++k) {
    plain.emplace_back(SortKeyText(store.records[static_cast<size_t>(k)], key), k + 1);
  }
  double ours = 0, peer = 0;
  for (auto _ : state) {
    ours = BestOf30([&] {
      store.Fill();
      int status = 0;
      const auto start = std::chrono::steady_clock::now();
      SortRecords(store.rig.store, kRecords, FileArray, kSortAscending, key, status);
      return MillisecondsSince(start);
    });
    peer = BestOf30([&] {
      auto keys = plain;
      const auto start = std::chrono::steady_clock::now();
      std::sort(keys.begin(), keys.end());
      benchmark::DoNotOptimize(keys.data());
      return MillisecondsSince(start);
    });
  }
  state.counters["ms"] = ours;
  state.counters["std_sort_ms"] = peer;
  testing_support::AddBenchRow(std::string("Sort by ") + (byTime ? "time" : "date") + ", 4,000 records /E (ms)",
                               testing_support::Figure("%.3f", ours), testing_support::Figure("%.3f std::sort", peer),
                               ours / peer, "<= 1.5");
}
BENCHMARK(BM_SortBesidePlainSort)->ArgName("date")->Arg(0)->Arg(1)->Iterations(1)->Unit(benchmark::kMillisecond);

}  // namespace
}  // namespace quirval
