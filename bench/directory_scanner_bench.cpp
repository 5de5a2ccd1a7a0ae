// What a scan costs: one directory of 2000 files (a third of them .EXE,
// .COM or .ZIP, half of those branded) and a tree of 200 directories with
// 10 files each. Beside the wall time every run reports the host calls per
// entry and per candidate from the DOS layer's counters, and the time of
// `ls -lR` over the same files for comparison. The scan runs on the DOS
// services and a record store of its own and tells a status that shows
// nothing: no machine, no screen. A chain of 2,040 nested directories,
// deeper than a host path reaches, gives the time of /S over it and how far
// the first scan raises the process's peak memory (it runs before the
// others, so their files do not hide it).
#include <benchmark/benchmark.h>
#include <sys/resource.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <string>
#include <vector>

#include "brand/brand_block.h"
#include "catalogue/directory_scanner.h"
#include "catalogue/record_store.h"
#include "testing/host_call_counting_test_support.h"
#include "testing/bench_table_test_support.h"
#include "testing/directory_chain_test_support.h"
#include "testing/record_store_test_support.h"
#include "testing/temp_drive_test_support.h"

namespace quirval {

using brand::ScrambleBrand;
using brand::kBrandMarker;
using brand::kDefaultScrambleBase;
using catalogue::FileArray;
using catalogue::ScanDirectory;
using catalogue::ScanKind;
using catalogue::ScanOptions;
using catalogue::ScanOutcome;
using catalogue::ScanStatus;
using catalogue::ScanStep;
using catalogue::kFileCapacity;
using catalogue::kStoreAllocateConventional;
using catalogue::kStoreEmpty;
namespace {

using testing_support::TempDrives;

constexpr int kFlatFiles = 2000;
constexpr int kTreeTop = 20;
constexpr int kTreeSub = 9;  // 20 + 20 x 9 = 200 directories
constexpr int kFilesPerDir = 10;

const char* const kCandidateEndings[] = {".exe", ".com", ".zip"};

// Writes file number i of a directory: every third one a candidate, every
// other candidate branded.
bool WriteFile(const std::filesystem::path& dir, int i) {
  const bool candidate = i % 3 == 0;
  const bool branded = candidate && (i / 3) % 2 == 0;
  const std::string name = "file" + std::to_string(i) +
                           (candidate ? kCandidateEndings[(i / 3) % 3] : ".txt");
  std::string content(300, static_cast<char>('a' + i % 26));
  if (branded) {
    std::string text(31, ' ');
    text.replace(0, 10, "Bench Ltd.");
    content += std::string(kBrandMarker) + ScrambleBrand(text, kDefaultScrambleBase, "");
  }
  TempDrives::Write(dir / name, content);
  return candidate;
}

// Takes the scan's events and does nothing with them.
class QuietStatus : public ScanStatus {
 public:
  void DirectoryEntered(const std::string&) override {}
  void Counted(int, ScanKind) override {}
  void ArrayFull(ScanKind) override {}
  void Failed(ScanStep, int) override {}
  bool CancelRequested() override { return false; }
  uint32_t Ticks() override { return 0; }
};

struct Rig {
  Rig() {
    drives.Map('D', "flat");
    drives.Map('E', "tree");
    for (int i = 0; i < kFlatFiles; ++i) flatCandidates += WriteFile(drives.Root() / "flat", i);
    for (int top = 0; top < kTreeTop; ++top) {
      const auto topDir = drives.Root() / "tree" / ("dir" + std::to_string(top));
      std::filesystem::create_directories(topDir);
      for (int i = 0; i < kFilesPerDir; ++i) treeCandidates += WriteFile(topDir, i);
      for (int sub = 0; sub < kTreeSub; ++sub) {
        const auto subDir = topDir / ("sub" + std::to_string(sub));
        std::filesystem::create_directories(subDir);
        for (int i = 0; i < kFilesPerDir; ++i) treeCandidates += WriteFile(subDir, i);
      }
    }
    store.Allocate(kStoreAllocateConventional, FileArray, 340000, kFileCapacity);
  }

  TempDrives drives{"bench"};
  testing_support::StoreRig store;
  QuietStatus status;
  int flatCandidates = 0;
  int treeCandidates = 0;
};

Rig& TheRig() {
  static Rig rig;
  return rig;
}

double LsSeconds(const std::filesystem::path& dir) {
  const std::string command = "ls -lR '" + dir.string() + "' > /dev/null 2>&1";
  const auto start = std::chrono::steady_clock::now();
  FILE* pipe = popen(command.c_str(), "r");
  if (pipe != nullptr) pclose(pipe);
  return std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
}

void ScanOnce(Rig& rig, const ScanOptions& options, const std::string& base, int& count) {
  int status = 0;
  int32_t size = 0;
  rig.store.store.StoreControl(kStoreEmpty, FileArray, size, 0, status);
  count = 0;
  int abort = 0;
  const ScanOutcome outcome = ScanDirectory(rig.drives.Files(), rig.store.store, rig.status, options, base,
                                            "*.*", count, abort, dos::kAttrAllEntries);
  benchmark::DoNotOptimize(outcome.status);
}

void RunScan(benchmark::State& state, const std::string& base, bool recursive,
             const std::string& hostDir, int directories, int candidates) {
  Rig& rig = TheRig();
  ScanOptions options;
  options.recurse = recursive;
  int count = 0;
  double scanSeconds = 0;
  int64_t scans = 0;
  for (auto _ : state) {
    const auto start = std::chrono::steady_clock::now();
    ScanOnce(rig, options, base, count);
    scanSeconds += std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
    ++scans;
  }
  // One more scan, counted call by call.
  quirval::testing_support::ResetHostCalls(rig.drives.Files());
  ScanOnce(rig, options, base, count);
  const dos::HostCallCounters calls = quirval::testing_support::HostCallsMade(rig.drives.Files());
  const double entries = static_cast<double>(count + directories);  // files + directory entries
  const double lsSeconds = LsSeconds(hostDir);

  state.counters["files"] = count;
  state.counters["dirReads/dir"] = calls.directoryReads / static_cast<double>(directories + 1);
  state.counters["stats/entry"] = calls.stats / entries;
  state.counters["opens/cand"] = calls.opens / static_cast<double>(candidates);
  state.counters["reads/cand"] = calls.reads / static_cast<double>(candidates);
  state.counters["closes/cand"] = calls.closes / static_cast<double>(candidates);
  state.counters["seeks/cand"] = calls.seeks / static_cast<double>(candidates);
  state.counters["xattr/entry"] = calls.xattrReads / entries;
  state.counters["calls/file"] = calls.Total() / static_cast<double>(count);
  state.counters["dirOpens/cand"] = calls.directoryOpens / static_cast<double>(candidates);
  state.counters["ls-lR_ms"] = lsSeconds * 1000;
  state.counters["scan/ls"] = scans > 0 ? (scanSeconds / scans) / lsSeconds : 0;
  std::printf(
      "%s: %d files, %.2f ms per scan, ls -lR %.2f ms; host calls: %llu directory reads "
      "for %d directories, %.2f stats per entry, per candidate %.2f opens %.2f reads %.2f "
      "seeks %.2f closes, %.2f extended-attribute reads per entry, %.2f calls per file\n",
      base.c_str(), count, scans > 0 ? scanSeconds / scans * 1000 : 0.0, lsSeconds * 1000,
      static_cast<unsigned long long>(calls.directoryReads), directories + 1,
      calls.stats / entries, calls.opens / static_cast<double>(candidates),
      calls.reads / static_cast<double>(candidates), calls.seeks / static_cast<double>(candidates),
      calls.closes / static_cast<double>(candidates), calls.xattrReads / entries,
      calls.Total() / static_cast<double>(count));
}

constexpr int kChainDepth = 2040;

// The chain on a drive of its own, with a file at its top and one at its
// bottom; the chain goes before its drive does.
struct ChainRig {
  ChainRig() { store.Allocate(kStoreAllocateConventional, FileArray, 340000, kFileCapacity); }

  TempDrives drives{"deep"};
  testing_support::DirectoryChain chain{drives.C().string(), kChainDepth, "d",
                                        {{1, "top.txt", "t"}, {kChainDepth, "end.txt", "e"}}};
  testing_support::StoreRig store;
  QuietStatus status;
};

long PeakKilobytes() {
  struct rusage usage {};
  getrusage(RUSAGE_SELF, &usage);
  return usage.ru_maxrss;
}

double SecondsSince(std::chrono::steady_clock::time_point start) {
  return std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
}

double Median(std::vector<double> values) {
  std::sort(values.begin(), values.end());
  return values.empty() ? 0 : values[values.size() / 2];
}

// Five scans: the peak memory the first raises, the median time, and the
// median of three runs of find over the same chain.
void BM_ScanDeepChain(benchmark::State& state) {
  ChainRig rig;
  if (!rig.chain.Made()) {
    state.SkipWithError("the chain could not be made");
    return;
  }
  const long peakBefore = PeakKilobytes();
  ScanOptions options;
  options.recurse = true;
  int count = 0;
  long peakGrowth = 0;
  std::vector<double> scanSeconds, findSeconds;
  for (auto _ : state) {
    for (int round = 0; round < 5; ++round) {
      int status = 0;
      int32_t size = 0;
      rig.store.store.StoreControl(kStoreEmpty, FileArray, size, 0, status);
      count = 0;
      int abort = 0;
      const auto start = std::chrono::steady_clock::now();
      const ScanOutcome outcome = ScanDirectory(rig.drives.Files(), rig.store.store, rig.status, options, "C:\\",
                                                "*.*", count, abort, dos::kAttrAllEntries);
      scanSeconds.push_back(SecondsSince(start));
      benchmark::DoNotOptimize(outcome.tooLong);
      if (round == 0) peakGrowth = PeakKilobytes() - peakBefore;
    }
  }
  for (int round = 0; round < 3; ++round) {
    const auto start = std::chrono::steady_clock::now();
    FILE* pipe = popen(("find '" + rig.drives.C().string() + "' > /dev/null 2>&1").c_str(), "r");
    if (pipe != nullptr) pclose(pipe);
    findSeconds.push_back(SecondsSince(start));
  }
  const double scanMs = Median(scanSeconds) * 1000;
  const double findMs = Median(findSeconds) * 1000;
  state.counters["files"] = count;
  state.counters["scan_ms"] = scanMs;
  state.counters["find_ms"] = findMs;
  state.counters["peakGrowth_kB"] = static_cast<double>(peakGrowth);
  std::printf("/S over %d nested directories: %d files listed, %.2f ms per scan (find %.2f ms), "
              "the first scan raised the peak memory by %ld kB\n",
              kChainDepth, count, scanMs, findMs, peakGrowth);
  testing_support::AddBenchRow("Scanner alone, /S over 2,040 nested directories (ms)",
                               testing_support::Figure("%.1f", scanMs), "find " + testing_support::Figure("%.1f", findMs),
                               findMs > 0 ? scanMs / findMs : 0, "< 2,000 ms");
  testing_support::AddBenchRow("Scanner alone, peak RSS growth, /S over 2,040 nested directories (kB)",
                               std::to_string(peakGrowth), "-", 0, "< 20,480 kB");
}
BENCHMARK(BM_ScanDeepChain)->Iterations(1)->Unit(benchmark::kMillisecond);

void BM_ScanFlatDirectory(benchmark::State& state) {
  Rig& rig = TheRig();
  RunScan(state, "D:\\", false, (rig.drives.Root() / "flat").string(), 0, rig.flatCandidates);
}
BENCHMARK(BM_ScanFlatDirectory)->Unit(benchmark::kMillisecond)->UseRealTime();

void BM_ScanTree(benchmark::State& state) {
  Rig& rig = TheRig();
  RunScan(state, "E:\\", true, (rig.drives.Root() / "tree").string(), kTreeTop * (1 + kTreeSub),
          rig.treeCandidates);
}
BENCHMARK(BM_ScanTree)->Unit(benchmark::kMillisecond)->UseRealTime();

}  // namespace
}  // namespace quirval
