// The program on a real terminal.
#include <string>
#include <vector>

#include "platform/linux_host.h"
#include "platform/platform.h"
#include "shell/program.h"

int main(int argc, char** argv) {
  quirval::platform::LinuxHost host;
  quirval::platform::Machine machine(host);
  quirval::platform::InstallMachine(&machine);
  const std::vector<std::string> args(argv + 1, argv + argc);
  const int status = quirval::RunProgram(args);
  host.Shutdown();
  return status;
}
