// What branding and unbranding cost: 1000 files of 16 KB, all in one
// directory or ten to a directory, each branded and then unbranded again. Every run reports the time and the
// host calls per file (the DOS layer's counters), and beside them `cp -p` of
// the same 1000 files: its time and, when strace is installed, its system
// calls per file (strace -c -f). Unbranding copies the file, so cp is its
// natural yardstick; branding writes 40 bytes in place.
#include <benchmark/benchmark.h>

#include <algorithm>
#include <chrono>
#include <memory>
#include <optional>
#include <cstdio>
#include <cstdlib>
#include <sstream>
#include <string>
#include <vector>

#include "brand/brand_block.h"
#include "brand/brand_file.h"
#include "testing/host_call_counting_test_support.h"
#include "testing/scoped_environment_test_support.h"
#include "testing/temp_drive_test_support.h"
#include "fileops/file_moves.h"
#include "testing/recording_status_test_support.h"
#include "testing/bench_table_test_support.h"

namespace quirval {

using brand::BrandKey;
using brand::BrandListedFile;
using brand::BrandTarget;
using brand::MakeBrandBlock;
using brand::UnbrandListedFile;
using fileops::DeleteFile;
using fileops::FileContext;
using fileops::RenameFile;
using fileops::TextsFromDosStamp;
using fileops::TransferFile;
using fileops::TransferRequest;
namespace {

using testing_support::RecordingStatus;
using testing_support::TempDrives;

constexpr int kFiles = 1000;
constexpr size_t kFileBytes = 16384;

// The files sit filesPerDirectory to a directory: the DOS layer reads a
// directory whole when a name in it changes, so its size matters.
struct Rig {
  explicit Rig(int filesPerDirectory) {
    std::string content(kFileBytes, '\0');
    for (size_t i = 0; i < content.size(); ++i) content[i] = static_cast<char>(i * 31 + i / 977);
    std::filesystem::create_directories(drives.Root() / "copies");
    for (int i = 0; i < kFiles; ++i) {
      char directory[16], name[16];
      std::snprintf(directory, sizeof directory, "D%03d", i / filesPerDirectory);
      std::snprintf(name, sizeof name, "F%04d.EXE", i);
      std::filesystem::create_directories(drives.C(directory));
      TempDrives::Write(drives.C(directory) / name, content);
      BrandTarget target;
      target.directory = "C:\\" + std::string(directory) + "\\";
      target.name = name;
      target.size = static_cast<int64_t>(kFileBytes);
      target.brandPos = target.size + 1;
      dos::DosSearch search;
      drives.Files().FindFirst(target.FullPath(), dos::kAttrAllEntries, search);
      TextsFromDosStamp(search.entry.stamp, target.timeText, target.dateText);
      targets.push_back(target);
    }
    std::string text = "Benchmark owner";
    text.resize(31, ' ');
    block = MakeBrandBlock(text, BrandKey{});
  }

  TempDrives drives{"brandbench"};
  RecordingStatus report;
  FileContext ctx{drives.Files(), report};
  std::vector<BrandTarget> targets;
  std::vector<uint16_t> buffer;
  std::string block;
};

double Seconds(std::chrono::steady_clock::time_point since) {
  return std::chrono::duration<double>(std::chrono::steady_clock::now() - since).count();
}

double RunQuietly(const std::string& command) {
  const auto start = std::chrono::steady_clock::now();
  if (std::system((command + " > /dev/null 2>&1").c_str()) != 0) return -1;
  return Seconds(start);
}

// The "calls" column of strace -c's total line, or -1.
long StraceTotalCalls(const std::string& summaryPath) {
  FILE* file = std::fopen(summaryPath.c_str(), "r");
  if (file == nullptr) return -1;
  char line[256];
  long calls = -1;
  while (std::fgets(line, sizeof line, file) != nullptr) {
    std::istringstream words(line);
    std::vector<std::string> fields;
    for (std::string word; words >> word;) fields.push_back(word);
    if (fields.size() >= 5 && fields.back() == "total") calls = std::atol(fields[3].c_str());
  }
  std::fclose(file);
  return calls;
}

void BM_BrandAndUnbrand1000Files(benchmark::State& state) {
  Rig rig(static_cast<int>(state.range(0)));
  double brandSeconds = 0, unbrandSeconds = 0;
  double brandCalls = 0, unbrandCalls = 0, unbrandEntries = 0;
  int64_t rounds = 0;
  for (auto _ : state) {
    quirval::testing_support::ResetHostCalls(rig.drives.Files());
    auto start = std::chrono::steady_clock::now();
    for (auto& target : rig.targets) {
      if (!BrandListedFile(rig.ctx, target, rig.block).Done()) state.SkipWithError("brand failed");
    }
    brandSeconds += Seconds(start);
    brandCalls += static_cast<double>(quirval::testing_support::HostCallsMade(rig.drives.Files()).Total());

    quirval::testing_support::ResetHostCalls(rig.drives.Files());
    start = std::chrono::steady_clock::now();
    for (auto& target : rig.targets) {
      if (!UnbrandListedFile(rig.ctx, target).Done()) {
        state.SkipWithError("unbrand failed");
      }
    }
    unbrandSeconds += Seconds(start);
    unbrandCalls += static_cast<double>(quirval::testing_support::HostCallsMade(rig.drives.Files()).Total());
    // Directory listings are counted once each; the entries they return
    // show what they cost in a directory of 1000 files.
    unbrandEntries += static_cast<double>(quirval::testing_support::HostCallsMade(rig.drives.Files()).directoryEntries);
    ++rounds;
  }
  const std::string source = rig.drives.C().string(), copies = (rig.drives.Root() / "copies").string();
  const std::string cp = "cp -p '" + source + "'/D*/*.EXE '" + copies + "'/";
  const double cpSeconds = RunQuietly(cp);
  const std::string summary = (rig.drives.Root() / "strace.txt").string();
  const bool traced = RunQuietly("command -v strace") >= 0 &&
                      RunQuietly("strace -c -f -o '" + summary + "' " + cp) >= 0;
  const long cpCalls = traced ? StraceTotalCalls(summary) : -1;

  const double perFile = 1e6 / (static_cast<double>(rounds) * kFiles);
  state.counters["brand_us/file"] = brandSeconds * perFile;
  state.counters["unbrand_us/file"] = unbrandSeconds * perFile;
  state.counters["cp_us/file"] = cpSeconds * 1e6 / kFiles;
  state.counters["brand_calls/file"] = brandCalls / static_cast<double>(rounds * kFiles);
  state.counters["unbrand_calls/file"] = unbrandCalls / static_cast<double>(rounds * kFiles);
  state.counters["unbrand_dirEntries/file"] = unbrandEntries / static_cast<double>(rounds * kFiles);
  if (state.range(0) == kFiles) {
    const double perFileCalls = brandCalls / static_cast<double>(rounds * kFiles);
    testing_support::AddBenchRow("B, host calls per file (in a directory of 1,000)",
                                 testing_support::Figure("%.1f", perFileCalls), "8 (aim)", perFileCalls / 8, "<= 1.0");
  }
  if (cpCalls >= 0) state.counters["cp_syscalls/file"] = static_cast<double>(cpCalls) / kFiles;
  std::printf(
      "%d files of %zu bytes, %d to a directory: brand %.1f us and %.1f host calls per file, unbrand %.1f us and "
      "%.1f host calls (%.0f directory entries read) per file; cp -p %.1f us per file, %s system calls per file\n",
      kFiles, kFileBytes, static_cast<int>(state.range(0)), brandSeconds * perFile, brandCalls / static_cast<double>(rounds * kFiles),
      unbrandSeconds * perFile, unbrandCalls / static_cast<double>(rounds * kFiles),
      unbrandEntries / static_cast<double>(rounds * kFiles),
      cpSeconds * 1e6 / kFiles,
      cpCalls >= 0 ? std::to_string(static_cast<double>(cpCalls) / kFiles).c_str()
                   : "(strace not installed)");
}
BENCHMARK(BM_BrandAndUnbrand1000Files)->Arg(1000)->Arg(10)->Unit(benchmark::kMillisecond)->UseRealTime()->Iterations(3);

// What one file costs in a small and in a large directory: 100 files
// unbranded (U), copied in (C), moved out and back (M), deleted (D) and
// renamed (N) in a directory of 100 files and in one of 3,000. The
// directory is listed first, as the program lists it before any command.
// The cost per file should not depend on the directory's size. A round of
// 100 files takes a millisecond or two, so one busy moment of the machine
// moves a mean: the figure is the median of many rounds. Beside M, D and N
// the bare host call (rename, remove) on the same files in the same
// directory shows what the kernel's own work does with the directory's size.
enum class Operation { kUnbrand, kCopy, kMove, kDelete, kRename };
constexpr int kWorkedFiles = 100;

struct SizeRig {
  explicit SizeRig(int directorySize) {
    for (const char* directory : {"W", "SRC", "AWAY"}) std::filesystem::create_directories(drives.C(directory));
    content.assign(4096, 'q');
    for (int i = kWorkedFiles; i < directorySize; ++i) {
      TempDrives::Write(drives.C("W") / ("P" + std::to_string(i) + ".TXT"), content);
    }
    std::string text = "Benchmark owner";
    text.resize(31, ' ');
    block = MakeBrandBlock(text, BrandKey{});
  }

  static std::string Name(int i) { return "T" + std::to_string(i) + ".EXE"; }

  void WriteWorkedFiles(const char* directory) {
    for (int i = 0; i < kWorkedFiles; ++i) TempDrives::Write(drives.C(directory) / Name(i), content);
  }

  // Every entry of C:\W, as the listing reads it.
  void ListW() {
    dos::DosSearch search;
    for (auto status = drives.Files().FindFirst("C:\\W\\*.*", dos::kAttrAllEntries, search); status.Ok();
         status = drives.Files().FindNext(search)) {
    }
  }

  std::vector<BrandTarget> BrandedTargets() {
    std::vector<BrandTarget> targets;
    for (int i = 0; i < kWorkedFiles; ++i) {
      BrandTarget target;
      target.directory = "C:\\W\\";
      target.name = Name(i);
      target.size = static_cast<int64_t>(content.size());
      target.brandPos = target.size + 1;
      dos::DosSearch search;
      drives.Files().FindFirst(target.FullPath(), dos::kAttrAllEntries, search);
      TextsFromDosStamp(search.entry.stamp, target.timeText, target.dateText);
      if (!BrandListedFile(ctx, target, block).Done()) return {};
      targets.push_back(target);
    }
    return targets;
  }

  TempDrives drives{"sizebench"};
  RecordingStatus report;
  FileContext ctx{drives.Files(), report};
  std::vector<uint16_t> buffer;
  std::string content, block;
};

// The work on the 100 files, timed; what prepares it is not.
double RunOnce(SizeRig& rig, Operation operation) {
  rig.ListW();
  std::vector<BrandTarget> targets;
  if (operation == Operation::kUnbrand) targets = rig.BrandedTargets();
  if (operation == Operation::kCopy) rig.WriteWorkedFiles("SRC");
  if (operation == Operation::kMove) rig.WriteWorkedFiles("AWAY");
  const auto start = std::chrono::steady_clock::now();
  bool ok = true;
  for (int i = 0; i < kWorkedFiles; ++i) {
    const std::string name = SizeRig::Name(i);
    int error = 0;
    switch (operation) {
      case Operation::kUnbrand:
        ok = ok && !targets.empty() && UnbrandListedFile(rig.ctx, targets[i]).Done();
        break;
      case Operation::kCopy:
        ok = ok &&
             !TransferFile(rig.ctx, TransferRequest{"C:\\SRC\\", name, "C:\\W\\", false, true}, rig.buffer).Failed();
        break;
      case Operation::kMove:
        ok = ok &&
             !TransferFile(rig.ctx, TransferRequest{"C:\\AWAY\\", name, "C:\\W\\", true, true}, rig.buffer).Failed();
        break;
      case Operation::kDelete:
        DeleteFile(rig.ctx, "C:\\W\\" + name, error);
        ok = ok && error == 0;
        break;
      case Operation::kRename:
        RenameFile(rig.ctx, "C:\\W\\" + name, "C:\\W\\R" + std::to_string(i) + ".EXE", error);
        ok = ok && error == 0;
        break;
    }
  }
  const double seconds = Seconds(start);
  if (operation == Operation::kRename) {
    // Renamed back through the layer: its table knows the R names.
    for (int i = 0; i < kWorkedFiles; ++i) {
      int error = 0;
      RenameFile(rig.ctx, "C:\\W\\R" + std::to_string(i) + ".EXE", "C:\\W\\" + SizeRig::Name(i), error);
    }
    return ok ? seconds : -1;
  }
  // Back to the 100 padding-free slots for the next round.
  for (int i = 0; i < kWorkedFiles; ++i) {
    std::error_code ignored;
    std::filesystem::remove(rig.drives.C("W") / SizeRig::Name(i), ignored);
    std::filesystem::remove(rig.drives.C("W") / ("R" + std::to_string(i) + ".EXE"), ignored);
  }
  if (operation == Operation::kDelete) rig.WriteWorkedFiles("W");
  if (operation == Operation::kUnbrand) rig.WriteWorkedFiles("W");
  return ok ? seconds : -1;
}

// The bare host calls of M, D and N on 100 files of their own in the same
// directories, timed; -1 for the others, which have no single call to
// compare with. The worked files are left as they are.
double HostCallsOnce(SizeRig& rig, Operation operation) {
  if (operation != Operation::kMove && operation != Operation::kDelete && operation != Operation::kRename) return -1;
  namespace fs = std::filesystem;
  const fs::path w = rig.drives.C("W");
  const fs::path from = operation == Operation::kMove ? rig.drives.C("AWAY") : w;
  auto name = [](const char* prefix, int i) { return prefix + std::to_string(i) + ".BIN"; };
  for (int i = 0; i < kWorkedFiles; ++i) TempDrives::Write(from / name("H", i), rig.content);
  rig.ListW();  // as before the layer's round: the listing leaves the caches as they are then
  std::error_code error;
  const auto start = std::chrono::steady_clock::now();
  for (int i = 0; i < kWorkedFiles && !error; ++i) {
    if (operation == Operation::kMove) fs::rename(from / name("H", i), w / name("H", i), error);
    if (operation == Operation::kDelete) fs::remove(w / name("H", i), error);
    if (operation == Operation::kRename) fs::rename(w / name("H", i), w / name("G", i), error);
  }
  const double seconds = Seconds(start);
  for (int i = 0; i < kWorkedFiles; ++i) {
    std::error_code ignored;
    for (const fs::path& directory : {from, w}) {
      fs::remove(directory / name("H", i), ignored);
      fs::remove(directory / name("G", i), ignored);
    }
  }
  return error ? -1 : seconds;
}

double Median(std::vector<double> values) {
  if (values.empty()) return 0;
  std::nth_element(values.begin(), values.begin() + static_cast<ptrdiff_t>(values.size() / 2), values.end());
  return values[values.size() / 2];
}

constexpr int kSizeRounds = 15;
constexpr int kLargeDirectory = 3000;

// The per-file medians of one directory size, of the layer and of the bare host calls.
struct SizeFigures {
  std::vector<double> rounds, hostRounds;
  double PerFile() const { return Median(rounds) * 1e6 / kWorkedFiles; }
  double HostPerFile() const { return Median(hostRounds) * 1e6 / kWorkedFiles; }
};

// The small and the large directory take turns, one round each, the first
// of a pair alternating: a spell of load on the machine falls on both
// alike, and the ratio of their medians keeps still.
//
// The second set of rows has the files on tmpfs, where the kernel's own
// work hardly grows with the directory: what grows there is the layer's.
constexpr const char* kTmpfs = "/dev/shm";

void BM_PerFileByDirectorySize(benchmark::State& state) {
  static const char* kNames[5] = {"U", "C", "M", "D", "N"};
  const auto operation = static_cast<Operation>(state.range(0));
  const bool onTmpfs = state.range(1) != 0;
  if (onTmpfs && !std::filesystem::is_directory(kTmpfs)) {
    state.SkipWithError("no tmpfs at /dev/shm");
    for (auto _ : state) {
    }
    return;
  }
  std::unique_ptr<SizeRig> small, large;
  {
    std::optional<testing_support::ScopedEnvironment> tmpdir;
    if (onTmpfs) tmpdir.emplace("TMPDIR", kTmpfs);
    small = std::make_unique<SizeRig>(kWorkedFiles);
    large = std::make_unique<SizeRig>(kLargeDirectory);
  }
  SizeRig* rigs[2] = {small.get(), large.get()};
  SizeFigures figures[2];
  for (SizeRig* rig : rigs) {
    if (operation == Operation::kDelete || operation == Operation::kUnbrand || operation == Operation::kRename) {
      rig->WriteWorkedFiles("W");
    }
  }
  int turn = 0;
  for (auto _ : state) {
    for (int k = 0; k < 2; ++k) {
      const int which = (turn + k) % 2;
      const double seconds = RunOnce(*rigs[which], operation);
      if (seconds < 0) state.SkipWithError("an operation failed");
      figures[which].rounds.push_back(seconds);
      const double hostSeconds = HostCallsOnce(*rigs[which], operation);
      if (hostSeconds >= 0) figures[which].hostRounds.push_back(hostSeconds);
    }
    turn ^= 1;
  }
  const double smallPerFile = figures[0].PerFile(), perFile = figures[1].PerFile();
  const double ratio = smallPerFile > 0 ? perFile / smallPerFile : 0;
  state.counters["us/file"] = perFile;
  state.counters["ratio"] = ratio;
  const int index = static_cast<int>(operation);
  std::string peer = testing_support::Figure("%.1f", smallPerFile);
  std::printf("%s per file%s: %.1f us in a directory of %d, %.1f us in one of %d (%.2fx)", kNames[index],
              onTmpfs ? " (tmpfs)" : "", smallPerFile, kWorkedFiles, perFile, kLargeDirectory, ratio);
  if (!figures[0].hostRounds.empty() && figures[0].HostPerFile() > 0) {
    const double hostRatio = figures[1].HostPerFile() / figures[0].HostPerFile();
    state.counters["bare_host_call_ratio"] = hostRatio;
    std::printf("; the bare host call %.1f us, %.1f us (%.2fx)", figures[0].HostPerFile(), figures[1].HostPerFile(),
                hostRatio);
    peer += testing_support::Figure(" (bare host call %.2fx)", hostRatio);
  }
  std::printf(", medians of %d rounds each\n", kSizeRounds);
  testing_support::AddBenchRow(std::string(kNames[index]) + ", 100 files in a dir of 3,000 vs of 100 (us/file)" +
                                   (onTmpfs ? ", on tmpfs" : ""),
                               testing_support::Figure("%.1f", perFile), peer, ratio, "<= 1.3");
}
BENCHMARK(BM_PerFileByDirectorySize)
    ->ArgsProduct({benchmark::CreateDenseRange(0, 4, 1), {0, 1}})
    ->Unit(benchmark::kMillisecond)
    ->UseRealTime()
    ->Iterations(kSizeRounds);

}  // namespace
}  // namespace quirval
