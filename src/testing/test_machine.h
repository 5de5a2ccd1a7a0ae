// A virtual machine for the length of a test: queue keys on host, hand
// the machine to the code under test, read machine.Video().
#pragma once

#include "machine/machine.h"
#include "testing/virtual_host.h"

namespace quirval::testing_support {

struct TestMachine {
  explicit TestMachine(VirtualHost::Options options = {}) : host(options), machine(host) {}
  TestMachine(const TestMachine&) = delete;
  TestMachine& operator=(const TestMachine&) = delete;

  std::string Row(int row) { return RowText(machine.Video(), row); }
  // The code under test takes the machine itself.
  operator machine::Machine&() { return machine; }

  VirtualHost host;
  machine::Machine machine;
};

}  // namespace quirval::testing_support
