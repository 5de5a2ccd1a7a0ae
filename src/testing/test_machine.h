// A virtual machine for the length of a test: queue keys on host, hand
// the machine to the code under test, read machine.Video().
#pragma once

#include "machine/platform.h"
#include "testing/virtual_host.h"

namespace quirval::platform {

struct TestMachine {
  explicit TestMachine(VirtualHost::Options options = {}) : host(options), machine(host) {}
  TestMachine(const TestMachine&) = delete;
  TestMachine& operator=(const TestMachine&) = delete;

  std::string Row(int row) { return RowText(machine.Video(), row); }
  // The code under test takes the machine itself.
  operator Machine&() { return machine; }

  VirtualHost host;
  Machine machine;
};

}  // namespace quirval::platform
