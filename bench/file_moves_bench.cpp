// What copies and moves cost: the throughput of a 256 MB copy with the
// normal (30,000-byte) and the large (60,000-byte) chunk against `cp` of
// the same file in the same run, and the host system calls of a move
// within a drive, per file, over 1000 files.
#include <benchmark/benchmark.h>

#include <stdlib.h>
#include <unistd.h>

#include <algorithm>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "fileops/file_moves.h"
#include "testing/host_call_counting_test_support.h"
#include "testing/recording_status_test_support.h"
#include "testing/bench_table_test_support.h"
#include "dos/host_dos_files.h"
#include <chrono>

namespace quirval {

using fileops::FileContext;
using fileops::TransferFile;
using fileops::TransferRequest;
namespace {

namespace fs = std::filesystem;
// The program's status as far as a copy sees it: the real clock, so the
// copy's steps grow as they do on the screen.
class ClockedStatus : public testing_support::RecordingStatus {
 public:
  uint64_t Milliseconds() override {
    return static_cast<uint64_t>(std::chrono::duration_cast<std::chrono::milliseconds>(
                                     std::chrono::steady_clock::now().time_since_epoch())
                                     .count());
  }
};

constexpr int64_t kBigFile = 256LL << 20;

// A temporary directory as drive C: with SRC and DST in it.
class BenchDrive {
 public:
  BenchDrive() {
    char pattern[] = "/var/tmp/quirval_copy_bench_XXXXXX";
    root_ = mkdtemp(pattern);
    fs::create_directory(root_ + "/SRC");
    fs::create_directory(root_ + "/DST");
    dos::DosConfig config;
    config.drives.push_back({'C', root_});
    dos_ = std::make_unique<dos::HostDosFiles>(config);
  }
  ~BenchDrive() {
    std::error_code ignored;
    fs::remove_all(root_, ignored);
  }
  dos::HostDosFiles& Files() { return *dos_; }
  std::string Host(const std::string& relative) const { return root_ + "/" + relative; }

 private:
  std::string root_;
  std::unique_ptr<dos::HostDosFiles> dos_;
};

void WriteBigFile(const std::string& path) {
  std::ofstream out(path, std::ios::binary);
  std::string block(1 << 20, '\0');
  for (size_t i = 0; i < block.size(); ++i) block[i] = static_cast<char>(i * 131);
  for (int64_t done = 0; done < kBigFile; done += static_cast<int64_t>(block.size())) out << block;
}

void CopyWithChunk(benchmark::State& state, bool large) {
  BenchDrive drive;
  WriteBigFile(drive.Host("SRC/BIG.DAT"));
  ClockedStatus report;
  report.freeMemory = large ? 1 << 20 : 0;
  FileContext ctx{drive.Files(), report};
  std::vector<uint16_t> buffer;
  for (auto _ : state) {
    TransferRequest request{"C:\\SRC\\", "BIG.DAT", "C:\\DST\\", false, large};
    if (TransferFile(ctx, request, buffer).Failed()) state.SkipWithError("copy failed");
  }
  state.SetBytesProcessed(state.iterations() * kBigFile);
}

void BM_CopyNormalChunk(benchmark::State& state) { CopyWithChunk(state, false); }
void BM_CopyLargeChunk(benchmark::State& state) { CopyWithChunk(state, true); }

// The system's cp on the same file, for comparison.
void BM_CpCommand(benchmark::State& state) {
  BenchDrive drive;
  WriteBigFile(drive.Host("SRC/BIG.DAT"));
  const std::string command = "cp -p '" + drive.Host("SRC/BIG.DAT") + "' '" + drive.Host("DST/BIG.DAT") + "'";
  for (auto _ : state) {
    if (std::system(command.c_str()) != 0) state.SkipWithError("cp failed");
  }
  state.SetBytesProcessed(state.iterations() * kBigFile);
}

BENCHMARK(BM_CopyNormalChunk)->Unit(benchmark::kMillisecond)->Iterations(3)->UseRealTime();
BENCHMARK(BM_CopyLargeChunk)->Unit(benchmark::kMillisecond)->Iterations(3)->UseRealTime();
BENCHMARK(BM_CpCommand)->Unit(benchmark::kMillisecond)->Iterations(3)->UseRealTime();

double SecondsSince(std::chrono::steady_clock::time_point start) {
  return std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
}

// The median of three runs of a timed step after an untimed one.
template <typename Prepare, typename Run>
double MedianSeconds(Prepare prepare, Run run) {
  double runs[3];
  for (double& seconds : runs) {
    prepare();
    const auto start = std::chrono::steady_clock::now();
    if (!run()) return -1;
    seconds = SecondsSince(start);
  }
  std::sort(runs, runs + 3);
  return runs[1];
}

// One 256 MB file with the normal and the large chunk beside `cp` of it,
// as a ratio of throughputs (cp's time over ours).
void BM_BigCopyBesideCp(benchmark::State& state) {
  BenchDrive drive;
  WriteBigFile(drive.Host("SRC/BIG.DAT"));
  ClockedStatus report;
  FileContext ctx{drive.Files(), report};
  std::vector<uint16_t> buffer;
  const std::string target = drive.Host("DST/BIG.DAT");
  auto clear = [&] { fs::remove(target); };
  for (auto _ : state) {
    const std::string cp = "cp '" + drive.Host("SRC/BIG.DAT") + "' '" + target + "'";
    const double cpSeconds = MedianSeconds(clear, [&] { return std::system(cp.c_str()) == 0; });
    for (bool large : {false, true}) {
      report.freeMemory = large ? 1 << 20 : 0;
      const double ours = MedianSeconds(clear, [&] {
        const TransferRequest request{"C:\\SRC\\", "BIG.DAT", "C:\\DST\\", false, large};
        return !TransferFile(ctx, request, buffer).Failed();
      });
      if (ours <= 0) state.SkipWithError("copy failed");
      testing_support::AddBenchRow(large ? "C of one 256 MB file with /E, throughput vs cp (s)"
                                         : "C of one 256 MB file, throughput vs cp (s)",
                                   testing_support::Figure("%.3f", ours), testing_support::Figure("%.3f", cpSeconds),
                                   cpSeconds / ours, ">= 0.9");
      state.counters[large ? "large_vs_cp" : "normal_vs_cp"] = cpSeconds / ours;
    }
  }
}
BENCHMARK(BM_BigCopyBesideCp)->Unit(benchmark::kMillisecond)->Iterations(1)->UseRealTime();

// 1000 files of 4 KB copied into an empty directory, beside `cp -p` of
// them. A run of either is a few tens of milliseconds, so the two take turns
// over many rounds (which goes first alternating), each run starting alike:
// its target directory emptied and made anew, and nothing left for the
// disk to write back. The figure is the ratio of the medians.
constexpr int kSmallFileRounds = 9;

void BM_SmallFilesBesideCp(benchmark::State& state) {
  constexpr int kFiles = 1000;
  BenchDrive drive;
  const std::string content(4096, 'q');
  for (int i = 0; i < kFiles; ++i) std::ofstream(drive.Host("SRC/F" + std::to_string(i) + ".DAT")) << content;
  fs::create_directory(drive.Host("CP"));
  ClockedStatus report;
  FileContext ctx{drive.Files(), report};
  std::vector<uint16_t> buffer;
  std::vector<std::string> names;
  for (int i = 0; i < kFiles; ++i) names.push_back("F" + std::to_string(i) + ".DAT");
  auto startEmpty = [&](const std::string& directory) {
    fs::remove_all(drive.Host(directory));
    fs::create_directory(drive.Host(directory));
    sync();
  };
  const std::string cp = "cp -p '" + drive.Host("SRC") + "'/* '" + drive.Host("CP") + "'/";
  auto runCp = [&] {
    startEmpty("CP");
    const auto start = std::chrono::steady_clock::now();
    return std::system(cp.c_str()) == 0 ? SecondsSince(start) : -1;
  };
  auto runOurs = [&] {
    startEmpty("DST");
    const auto start = std::chrono::steady_clock::now();
    for (const std::string& name : names) {
      const TransferRequest request{"C:\\SRC\\", name, "C:\\DST\\", false, true};
      if (TransferFile(ctx, request, buffer).Failed()) return -1.0;
    }
    return SecondsSince(start);
  };
  for (auto _ : state) {
    std::vector<double> ours, theirs;
    for (int round = 0; round < kSmallFileRounds; ++round) {
      const bool cpFirst = round % 2 == 0;
      if (cpFirst) theirs.push_back(runCp());
      ours.push_back(runOurs());
      if (!cpFirst) theirs.push_back(runCp());
    }
    if (*std::min_element(ours.begin(), ours.end()) < 0) state.SkipWithError("copy failed");
    if (*std::min_element(theirs.begin(), theirs.end()) < 0) state.SkipWithError("cp failed");
    std::sort(ours.begin(), ours.end());
    std::sort(theirs.begin(), theirs.end());
    const double oursMedian = ours[ours.size() / 2], cpMedian = theirs[theirs.size() / 2];
    state.counters["vs_cp"] = oursMedian / cpMedian;
    testing_support::AddBenchRow("C of 1,000 files of 4 KB vs cp -p (s)", testing_support::Figure("%.3f", oursMedian),
                                 testing_support::Figure("%.3f", cpMedian), oursMedian / cpMedian, "<= 1.5");
  }
}
BENCHMARK(BM_SmallFilesBesideCp)->Unit(benchmark::kMillisecond)->Iterations(1)->UseRealTime();

// 1000 files moved from SRC to DST and back: one rename each way.
void BM_MoveWithinDrive(benchmark::State& state) {
  constexpr int kFiles = 1000;
  BenchDrive drive;
  for (int i = 0; i < kFiles; ++i) std::ofstream(drive.Host("SRC/F" + std::to_string(i) + ".DAT")) << "x";
  ClockedStatus report;
  FileContext ctx{drive.Files(), report};
  std::vector<uint16_t> buffer;
  uint64_t calls = 0, moves = 0;
  bool there = false;
  for (auto _ : state) {
    quirval::testing_support::ResetHostCalls(drive.Files());
    for (int i = 0; i < kFiles; ++i) {
      TransferRequest request{there ? "C:\\DST\\" : "C:\\SRC\\", "F" + std::to_string(i) + ".DAT",
                              there ? "C:\\SRC\\" : "C:\\DST\\", true, true};
      if (TransferFile(ctx, request, buffer).Failed()) state.SkipWithError("move failed");
    }
    calls += quirval::testing_support::HostCallsMade(drive.Files()).Total();
    moves += kFiles;
    there = !there;
  }
  state.counters["host_calls_per_file"] = static_cast<double>(calls) / static_cast<double>(moves);
  state.SetItemsProcessed(static_cast<int64_t>(moves));
}
BENCHMARK(BM_MoveWithinDrive)->Unit(benchmark::kMillisecond);

}  // namespace
}  // namespace quirval
