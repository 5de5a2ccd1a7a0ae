/*
 * Runs the program on a thread of its own against a virtual host, while the test feeds it keys,
 * text and clicks, each step returning only once the host is idle again. Start must come first;
 * Finish, also run by the destructor, closes the host, joins the thread and gives the program's
 * status, or -1 when the program was stopped instead of returning.
 */
#include "testing/headless.h"

#include "catalogue/record_store.h"
#include "dos/dos_memory.h"
#include "dos/host_dos_files.h"
#include "dos/ems.h"
#include "machine/machine_probes.h"
#include "testing/virtual_machine_probes.h"
#include "shell/command_line.h"
#include "shell/program.h"

namespace quirval {

using catalogue::RecordStore;
using shell::ParseCommandLine;
using shell::RunProgram;
using shell::StartingDrives;

HeadlessRun::HeadlessRun(std::vector<std::string> args, testing_support::VirtualHost::Options options,
                         dos::DosConfig drives)
    : args_(std::move(args)), host_(options), drives_(std::move(drives)) {
  host_.SetInteractive(true);
  // No drives given means the drives come from the environment.
  if (drives_.drives.empty()) drives_ = dos::DosConfigFromEnvironment();
}

HeadlessRun::~HeadlessRun() { Finish(); }

void HeadlessRun::Start() {
  started_ = true;
  // The thread uses members through this, so the object must outlive it; Finish joins it before
  // they go.
  thread_ = std::thread([this] {
    // A whole machine of its own: files, memory, expanded memory, store.
    // The command line picks the starting directory as the entry does.
    dos::HostDosFiles files(StartingDrives(ParseCommandLine(args_), drives_));
    dos::DosMemory memory(heapFreeBytes_);
    dos::Ems ems;
    RecordStore store(memory, ems);
    testing_support::VirtualMachineProbes probes;
    machine::Machine machine(host_);
    probes.MatchDisplay(machine.EquipmentWord());
    try {
      status_ = RunProgram(machine, {files, memory, ems, store, probes}, args_);
      ended_ = true;
    } catch (const testing_support::ScriptEnded&) {
      // The test stopped a program that still waited for input.
    }

    // Reached whether the program returned or was stopped.
    host_.MarkProgramEnded();
  });
  host_.WaitUntilIdle();
}

void HeadlessRun::Key(machine::KeyPair key, uint8_t shiftState) {
  host_.PushKey(key, shiftState);
  host_.WaitUntilIdle();
}

void HeadlessRun::Text(std::string_view text) {
  for (const char c : text) {
    // One character at a time, so the program takes each before the next arrives.
    host_.PushText(std::string_view(&c, 1));
    host_.WaitUntilIdle();
  }
}

void HeadlessRun::Click(int column, int row, int button) {
  host_.PushClick(column, row, button);
  host_.WaitUntilIdle();
}

int HeadlessRun::Finish() {
  if (!started_) return status_;
  host_.Close();
  if (thread_.joinable()) thread_.join();
  // ended_ stays false when ScriptEnded stopped the program.
  return ended_ ? status_ : -1;
}

}  // namespace quirval
