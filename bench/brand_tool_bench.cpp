// What qvbrand costs in system calls, counted by strace -c -f on the qvbrand
// program beside this benchmark (every call the process makes, the DOS
// layer's and the C library's alike): per file for brand, unbrand and show
// (the calls of a run over 600 files less those over 100, divided by 500,
// so starting the process counts for nothing), and the stat calls of an
// unbrand of one file in a directory of 3,000 beside the same in a
// directory of one. Skipped without strace or the qvbrand program.
#include <benchmark/benchmark.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <map>
#include <sstream>
#include <string>
#include <vector>

#include "testing/bench_table_test_support.h"
#include "testing/temp_drive_test_support.h"

namespace quirval {
namespace {

namespace fs = std::filesystem;

// The qvbrand program built beside this benchmark, or "".
std::string QvbrandProgram() {
  std::error_code error;
  const fs::path self = fs::read_symlink("/proc/self/exe", error);
  if (error) return "";
  const fs::path program = self.parent_path() / "qvbrand";
  return fs::exists(program, error) ? program.string() : "";
}

bool HaveStrace() { return std::system("command -v strace > /dev/null 2>&1") == 0; }

// strace -c's table: the calls of each system call.
std::map<std::string, long> StraceCounts(const std::string& summaryPath) {
  std::map<std::string, long> counts;
  std::ifstream in(summaryPath);
  for (std::string line; std::getline(in, line);) {
    std::istringstream words(line);
    std::vector<std::string> fields;
    for (std::string word; words >> word;) fields.push_back(word);
    // "% time  seconds  usecs/call  calls  [errors]  syscall"
    if (fields.size() < 5 || fields[0].find_first_not_of("0123456789.") != std::string::npos) continue;
    if (fields.back() == "total") continue;
    counts[fields.back()] += std::atol(fields[3].c_str());
  }
  return counts;
}

long Sum(const std::map<std::string, long>& counts, bool statsOnly) {
  long sum = 0;
  for (const auto& [call, number] : counts) {
    if (!statsOnly || call.find("stat") != std::string::npos) sum += number;
  }
  return sum;
}

// The system calls of one qvbrand run, by kind; empty when it failed.
std::map<std::string, long> Traced(const std::string& program, const std::string& arguments, const fs::path& work) {
  const std::string summary = (work / "strace.txt").string();
  const std::string command = "strace -c -f -o '" + summary + "' '" + program + "' " + arguments + " > /dev/null 2>&1";
  if (std::system(command.c_str()) != 0) return {};
  return StraceCounts(summary);
}

void MakeFiles(const fs::path& dir, int count, const std::string& prefix, const std::string& content) {
  fs::create_directories(dir);
  for (int i = 0; i < count; ++i) testing_support::TempDrives::Write(dir / (prefix + std::to_string(i) + ".exe"), content);
}

std::string Names(const fs::path& dir, int count) {
  std::string names;
  for (int i = 0; i < count; ++i) names += " '" + (dir / ("app" + std::to_string(i) + ".exe")).string() + "'";
  return names;
}

void BM_QvbrandSystemCallsPerFile(benchmark::State& state) {
  const std::string program = QvbrandProgram();
  if (program.empty() || !HaveStrace()) {
    state.SkipWithError(program.empty() ? "no qvbrand beside the benchmark" : "strace is not installed");
    for (auto _ : state) {
    }
    return;
  }
  const fs::path work = testing_support::UniqueTempDirectory("qvbrandbench");
  const std::string content(16384, 'p');
  constexpr int kFew = 100, kMany = 600;
  MakeFiles(work / "few", kFew, "app", content);
  MakeFiles(work / "many", kMany, "app", content);
  struct Step {
    const char* name;
    std::string arguments;
    double aim;
  };
  const Step steps[] = {{"brand", "brand --text 'Bench Ltd.'", 8}, {"show", "show", 6}, {"unbrand", "unbrand", 6}};
  std::map<std::string, double> perFile;
  for (auto _ : state) {
    for (const Step& step : steps) {
      const long few = Sum(Traced(program, step.arguments + Names(work / "few", kFew), work), false);
      const long many = Sum(Traced(program, step.arguments + Names(work / "many", kMany), work), false);
      if (few <= 0 || many <= 0) state.SkipWithError("a traced run failed");
      perFile[step.name] = static_cast<double>(many - few) / (kMany - kFew);
    }
  }
  for (const Step& step : steps) {
    const double calls = perFile[step.name];
    state.counters[std::string(step.name) + "_syscalls/file"] = calls;
    std::printf("qvbrand %s: %.1f system calls per file (strace -c -f)\n", step.name, calls);
    testing_support::AddBenchRow(std::string("qvbrand ") + step.name + ", system calls per file (strace -c -f)",
                                 testing_support::Figure("%.1f", calls), testing_support::Figure("%.0f (aim)", step.aim),
                                 calls / step.aim, "<= 1.0");
  }

  // One named file in a large directory costs what it costs in a small one.
  MakeFiles(work / "large", 2999, "pad", "x");
  MakeFiles(work / "small", 0, "pad", "x");
  long stats[2] = {0, 0};
  const fs::path dirs[2] = {work / "large", work / "small"};
  for (int i = 0; i < 2; ++i) {
    testing_support::TempDrives::Write(dirs[i] / "one.exe", content);
    const std::string one = " '" + (dirs[i] / "one.exe").string() + "'";
    Traced(program, "brand --text 'Bench Ltd.'" + one, work);
    stats[i] = Sum(Traced(program, "unbrand" + one, work), true);
  }
  state.counters["unbrand_one_of_3000_stats"] = static_cast<double>(stats[0]);
  std::printf("qvbrand unbrand of one file: %ld stat calls in a directory of 3,000, %ld in a directory of 1\n", stats[0],
              stats[1]);
  testing_support::AddBenchRow("qvbrand unbrand of one file in a dir of 3,000: stat calls (strace), vs a dir of 1",
                               std::to_string(stats[0]), std::to_string(stats[1]),
                               stats[1] > 0 ? static_cast<double>(stats[0]) / static_cast<double>(stats[1]) : 0,
                               "<= 1.0");
  std::error_code ignored;
  fs::remove_all(work, ignored);
}
BENCHMARK(BM_QvbrandSystemCallsPerFile)->Unit(benchmark::kMillisecond)->UseRealTime()->Iterations(1);

}  // namespace
}  // namespace quirval
