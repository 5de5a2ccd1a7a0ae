// What the file services cost: a tree walked the way the directory scanner
// walks it (find first/next on one search record, the level established
// again after every subdirectory, each candidate's last bytes read), with
// the host system calls per listed file; and the alias table of a large
// directory of long names.
#include <benchmark/benchmark.h>

#include <stdlib.h>

#include <filesystem>
#include <fstream>
#include <string>

#include "testing/host_call_counting_test_support.h"
#include "dos/host_dos_files.h"
#include "dos/dos_names.h"

namespace quirval::dos {
namespace {

namespace fs = std::filesystem;

// A temporary tree: dirs directories of files each, a fifth of them .EXE.
class TempTree {
 public:
  TempTree(int dirs, int files) {
    char pattern[] = "/tmp/quirval_bench_XXXXXX";
    root_ = mkdtemp(pattern);
    for (int d = 0; d < dirs; ++d) {
      std::string dir = root_ + "/Directory number " + std::to_string(d);
      fs::create_directory(dir);
      for (int f = 0; f < files; ++f) {
        std::string name = f % 5 == 0 ? "Program " + std::to_string(f) + ".exe"
                                      : "data" + std::to_string(f) + ".txt";
        std::ofstream(dir + "/" + name) << std::string(200, 'x');
      }
    }
  }
  ~TempTree() {
    // The error_code overload of remove_all reports failure instead of throwing, so the destructor
    // does not throw.
    std::error_code ignored;
    fs::remove_all(root_, ignored);
  }
  const std::string& Root() const { return root_; }

 private:
  std::string root_;
};

// Lists one level with find first/next on the shared search record dta, recursing into each
// subdirectory, and returns the number of files, not directories, found below base + mask.
int ScanLevel(DosFiles& dos, const std::string& base, const std::string& mask, DosSearch& dta) {
  std::string path = base + mask;
  // For "*.*" rfind gives npos, and npos + 1 wraps to 0, so prefix is empty; for "Directory number
  // 3\\*.*" it is "Directory number 3\\".
  std::string prefix = mask.substr(0, mask.rfind('\\') + 1);
  int files = 0;
  int counter = 0;
  for (bool first = true;; first = false) {
    DosStatus status = first ? dos.FindFirst(path, kAttrAllEntries, dta) : dos.FindNext(dta);
    if (!status.Ok()) return files;
    // counter counts every entry this level returned, skipped ones included, so it marks where to
    // resume after a recursion.
    ++counter;
    DosDirEntry entry = dta.entry;
    if ((entry.attributes & kAttrVolumeLabel) != 0 || entry.name == "." || entry.name == "..") continue;
    if ((entry.attributes & kAttrDirectory) != 0) {
      files += ScanLevel(dos, base, prefix + entry.name + "\\*.*", dta);
      // The recursion reused dta, so this level's search is started again and moved forward: with
      // counter 5, FindFirst gives entry 1 and four FindNext calls reach entry 5, so the next pass
      // yields entry 6.
      dos.FindFirst(path, kAttrAllEntries, dta);
      for (int i = 1; i < counter; ++i) dos.FindNext(dta);
      continue;
    }
    ++files;
    // Only .EXE files longer than 40 bytes are read, so the 41-byte read from the end stays inside
    // the file.
    if (entry.name.size() > 4 && entry.name.substr(entry.name.size() - 4) == ".EXE" && entry.size > 40) {
      DosHandle handle = 0;
      if (dos.Open(base + prefix + entry.name, kOpenRead, handle).Ok()) {
        char tail[41];
        uint32_t got = 0;
        uint64_t position = 0;
        dos.Seek(handle, -41, kSeekFromEnd, position);
        dos.Read(handle, tail, sizeof(tail), got);
        dos.Close(handle);
      }
    }
  }
}

void BM_ScanTree(benchmark::State& state) {
  TempTree tree(static_cast<int>(state.range(0)), static_cast<int>(state.range(1)));
  HostCallCounters total;
  int files = 0;
  for (auto _ : state) {
    DosConfig config;
    config.drives = {{'C', tree.Root()}};
    // A fresh HostDosFiles per iteration starts its counters at zero, so total holds the host
    // calls of the last walk alone.
    HostDosFiles dos(config);
    DosSearch dta;
    files = ScanLevel(dos, "C:\\", "*.*", dta);
    total = quirval::testing_support::HostCallsMade(dos);
  }
  // perFile turns each counter into calls per listed file and stays 0 when nothing was listed, so
  // no division by zero happens.
  double perFile = files > 0 ? 1.0 / files : 0.0;
  state.counters["files"] = files;
  state.counters["dirReads"] = static_cast<double>(total.directoryReads);
  state.counters["stats/file"] = static_cast<double>(total.stats) * perFile;
  state.counters["xattr/file"] = static_cast<double>(total.xattrReads) * perFile;
  state.counters["opens/file"] = static_cast<double>(total.opens) * perFile;
  state.counters["reads/file"] = static_cast<double>(total.reads) * perFile;
  state.counters["calls/file"] = static_cast<double>(total.Total()) * perFile;
  state.SetItemsProcessed(state.iterations() * files);
}
BENCHMARK(BM_ScanTree)->Args({10, 100})->Args({50, 400})->Unit(benchmark::kMillisecond);

void BM_AliasTableOfLongNames(benchmark::State& state) {
  std::vector<HostListingEntry> listing;
  for (int i = 0; i < state.range(0); ++i) {
    listing.push_back(HostListingEntry{"Long file name " + std::to_string(i) + ".text", kHostFile});
  }
  for (auto _ : state) {
    // Built anew in each iteration, so Merge always starts from an empty table.
    DirectoryNames names;
    names.Merge(listing);
    benchmark::DoNotOptimize(names.Size());
  }
  state.SetItemsProcessed(state.iterations() * state.range(0));
}
BENCHMARK(BM_AliasTableOfLongNames)->Arg(1000)->Arg(10000)->Unit(benchmark::kMillisecond);

}  // namespace
}  // namespace quirval::dos
