// The program on a real terminal, over the host's file system.
#include <cstdio>
#include <string>
#include <vector>

#include "catalogue/record_store.h"
#include "dos/dos_memory.h"
#include "dos/ems.h"
#include "dos/host_dos_files.h"
#include "dos/dos_pending_files.h"
#include "dos/secrets.h"
#include "host/linux_host.h"
#include "machine/machine_probes.h"
#include "machine/platform.h"
#include "shell/command_line.h"
#include "shell/program.h"

int main(int argc, char** argv) {
  // The brand password and the master password may be typed or read from
  // the environment at any time: no core dump of this process holds them.
  quirval::platform::KeepSecretsOutOfCoreDumps();
  const std::vector<std::string> args(argv + 1, argv + argc);
  std::vector<std::string> warnings;
  quirval::platform::HostDosFiles files(quirval::StartingDrives(
      quirval::ParseCommandLine(args), quirval::platform::DosConfigFromEnvironment(&warnings)));
  for (const auto& warning : warnings) std::fprintf(stderr, "quirval: %s\n", warning.c_str());
  // A copy in progress goes with the program when a signal ends it.
  quirval::platform::SetEndSignalCleanup(&quirval::platform::RemovePendingFiles);
  quirval::platform::LinuxHost host;
  quirval::platform::Machine machine(host);
  quirval::platform::LinuxMachineProbes probes(machine);
  quirval::platform::DosMemory conventional;
  quirval::platform::Ems expanded(quirval::platform::Ems::ConfigFromEnvironment());
  quirval::RecordStore records(conventional, expanded);
  const int status = quirval::RunProgram(machine, {files, conventional, expanded, records, probes}, args);
  host.Shutdown();
  return status;
}
