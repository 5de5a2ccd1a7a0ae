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
#include "machine/machine.h"
#include "shell/command_line.h"
#include "shell/program.h"

int main(int argc, char** argv) {
  // The brand password and the master password may be typed or read from
  // the environment at any time: no core dump of this process holds them.
  quirval::dos::KeepSecretsOutOfCoreDumps();
  const std::vector<std::string> args(argv + 1, argv + argc);
  std::vector<std::string> warnings;
  quirval::dos::HostDosFiles files(quirval::shell::StartingDrives(
      quirval::shell::ParseCommandLine(args), quirval::dos::DosConfigFromEnvironment(&warnings)));
  for (const auto& warning : warnings) std::fprintf(stderr, "quirval: %s\n", warning.c_str());
  // A copy in progress goes with the program when a signal ends it.
  quirval::host::SetEndSignalCleanup(&quirval::dos::RemovePendingFiles);
  quirval::host::LinuxHost host;
  quirval::machine::Machine machine(host);
  quirval::machine::LinuxMachineProbes probes(machine);
  quirval::dos::DosMemory conventional;
  quirval::dos::Ems expanded(quirval::dos::Ems::ConfigFromEnvironment());
  quirval::catalogue::RecordStore records(conventional, expanded);
  const int status = quirval::shell::RunProgram(machine, {files, conventional, expanded, records, probes}, args);
  host.Shutdown();
  return status;
}
