// qvbrand: the brand tool for scripts and build pipelines.
#include <iostream>
#include <string>
#include <vector>

#include "qvbrand/brand_tool.h"

int main(int argc, char** argv) {
  const std::vector<std::string> args(argv + 1, argv + argc);
  return quirval::RunBrandTool(args, std::cout, std::cerr);
}
