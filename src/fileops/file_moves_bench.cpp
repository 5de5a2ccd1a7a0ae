// What copies and moves cost: the throughput of a 256 MB copy with the
// normal (30,000-byte) and the large (60,000-byte) chunk against `cp` of
// the same file in the same run, and the host system calls of a move
// within a drive, per file, over 1000 files.
#include <benchmark/benchmark.h>

#include <stdlib.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>

#include "fileops/file_moves.h"
#include "fileops/recording_report_test_support.h"
#include "platform/dos_files.h"

namespace quirval {
namespace {

namespace fs = std::filesystem;
using testing_support::RecordingReport;

constexpr int64_t kBigFile = 256LL << 20;

// A temporary directory as drive C: with SRC and DST in it.
class BenchDrive {
 public:
  BenchDrive() {
    char pattern[] = "/var/tmp/quirval_copy_bench_XXXXXX";
    root_ = mkdtemp(pattern);
    fs::create_directory(root_ + "/SRC");
    fs::create_directory(root_ + "/DST");
    platform::DosConfig config;
    config.drives.push_back({'C', root_});
    dos_ = std::make_unique<platform::HostDosFiles>(config);
  }
  ~BenchDrive() {
    std::error_code ignored;
    fs::remove_all(root_, ignored);
  }
  platform::DosFiles& Dos() { return *dos_; }
  std::string Host(const std::string& relative) const { return root_ + "/" + relative; }

 private:
  std::string root_;
  std::unique_ptr<platform::HostDosFiles> dos_;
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
  RecordingReport report;
  report.freeMemory = large ? 1 << 20 : 0;
  FileContext ctx{drive.Dos(), report};
  std::vector<uint16_t> buffer;
  for (auto _ : state) {
    TransferRequest request{"C:\\SRC\\", "BIG.DAT", "C:\\DST\\", false, large, 0};
    if (TransferFile(ctx, request, buffer) != 0) state.SkipWithError("copy failed");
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

// 1000 files moved from SRC to DST and back: one rename each way.
void BM_MoveWithinDrive(benchmark::State& state) {
  constexpr int kFiles = 1000;
  BenchDrive drive;
  for (int i = 0; i < kFiles; ++i) std::ofstream(drive.Host("SRC/F" + std::to_string(i) + ".DAT")) << "x";
  RecordingReport report;
  FileContext ctx{drive.Dos(), report};
  std::vector<uint16_t> buffer;
  uint64_t calls = 0, moves = 0;
  bool there = false;
  for (auto _ : state) {
    drive.Dos().ResetCounters();
    for (int i = 0; i < kFiles; ++i) {
      TransferRequest request{there ? "C:\\DST\\" : "C:\\SRC\\", "F" + std::to_string(i) + ".DAT",
                              there ? "C:\\SRC\\" : "C:\\DST\\", true, true, 0};
      if (TransferFile(ctx, request, buffer) != 0) state.SkipWithError("move failed");
    }
    calls += drive.Dos().Counters().Total();
    moves += kFiles;
    there = !there;
  }
  state.counters["host_calls_per_file"] = static_cast<double>(calls) / static_cast<double>(moves);
  state.SetItemsProcessed(static_cast<int64_t>(moves));
}
BENCHMARK(BM_MoveWithinDrive)->Unit(benchmark::kMillisecond);

}  // namespace
}  // namespace quirval
