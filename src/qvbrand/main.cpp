// qvbrand: the brand tool for scripts and build pipelines.
#include <fcntl.h>
#include <unistd.h>

#include <iostream>
#include <string>
#include <vector>

#include "qvbrand/brand_tool.h"

namespace {

// A descriptor 0, 1 or 2 that the caller closed would be the next one a file
// is opened on, and the tool's output would then be written into the file
// being branded. Each closed one is opened on /dev/null first; a closed
// standard output is remembered, since its lines are lost.
bool GuardStandardDescriptors() {
  bool outputClosed = false;
  for (int fd = 0; fd <= 2; ++fd) {
    if (fcntl(fd, F_GETFD) != -1) continue;
    if (fd == 1) outputClosed = true;
    const int opened = open("/dev/null", fd == 0 ? O_RDONLY : O_WRONLY);
    if (opened != fd && opened >= 0) close(opened);
  }
  return !outputClosed;
}

}  // namespace

int main(int argc, char** argv) {
  const bool outputOpen = GuardStandardDescriptors();
  if (!outputOpen) std::cout.setstate(std::ios::badbit);
  const std::vector<std::string> args(argv + 1, argv + argc);
  return quirval::qvbrand::RunBrandTool(args, std::cout, std::cerr);
}
