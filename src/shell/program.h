// The program from its command line to its exit status, on whatever machine
// is installed (the real terminal or a test's virtual one).
#pragma once

#include <string>
#include <vector>

#include "shell/program_services.h"

namespace quirval {

int RunProgram(const ProgramServices& services, const std::vector<std::string>& args);

}  // namespace quirval
