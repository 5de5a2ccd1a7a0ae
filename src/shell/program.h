// The program from its command line to its exit status, on the machine it
// is given (the real terminal or a test's virtual one).
#pragma once

#include <string>
#include <vector>

#include "machine/machine.h"
#include "shell/program_services.h"

namespace quirval::shell {

int RunProgram(machine::Machine& pc, const ProgramServices& services, const std::vector<std::string>& args);

}  // namespace quirval::shell
