// One row of the ratio table `make bench` prints at its end: every
// benchmark program appends "figure<TAB>ours<TAB>peer<TAB>ratio<TAB>goal"
// lines to the file named by QUIRVAL_BENCH_TABLE (nothing when unset).
#pragma once

#include <cstdio>
#include <cstdlib>
#include <string>

namespace quirval::testing_support {

inline void AddBenchRow(const std::string& figure, const std::string& ours, const std::string& peer,
                        double ratio, const std::string& goal) {
  const char* path = std::getenv("QUIRVAL_BENCH_TABLE");
  if (path == nullptr || *path == '\0') return;
  FILE* file = std::fopen(path, "a");
  if (file == nullptr) return;
  std::fprintf(file, "%s\t%s\t%s\t%.2f\t%s\n", figure.c_str(), ours.c_str(), peer.c_str(), ratio,
               goal.c_str());
  std::fclose(file);
}

inline std::string Figure(const char* format, double value) {
  char text[64];
  std::snprintf(text, sizeof text, format, value);
  return text;
}

}  // namespace quirval::testing_support
