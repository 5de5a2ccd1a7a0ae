// Runs the whole program on the virtual machine in a thread of its own: a
// test types keys and clicks, waits until the program waits for input, and
// reads the screen with its attributes.
#pragma once

#include <atomic>
#include <string>
#include <string_view>
#include <thread>
#include <vector>

#include "dos/dos_files.h"
#include "dos/dos_memory.h"
#include "machine/machine.h"
#include "testing/virtual_host.h"

namespace quirval {

class HeadlessRun {
 public:
  // drives: the drives the program sees (temporary directories in tests);
  // empty gives a C: on the current directory.
  explicit HeadlessRun(std::vector<std::string> args, testing_support::VirtualHost::Options options = {},
                       dos::DosConfig drives = {});
  ~HeadlessRun();
  HeadlessRun(const HeadlessRun&) = delete;
  HeadlessRun& operator=(const HeadlessRun&) = delete;

  // The conventional memory the program finds free (before Start).
  void SetHeapFreeBytes(uint32_t bytes) { heapFreeBytes_ = bytes; }
  // Starts the program and waits until it first waits for input (or ends).
  void Start();
  // Each input waits until the program is idle again.
  void Key(machine::KeyPair key, uint8_t shiftState = 0);
  void Text(std::string_view text);
  void Click(int column, int row, int button = 0);

  machine::VideoMemory Screen() const { return host_.Shown(); }
  std::string Row(int row) const { return testing_support::RowText(host_.Shown(), row); }
  uint8_t Attr(int row, int column) const { return host_.Shown().Attr(row, column); }
  testing_support::VirtualHost& Host() { return host_; }

  // Ends the script (a program still waiting for input is stopped) and
  // returns the exit status, or -1 when the program had not ended itself.
  int Finish();
  bool Ended() const { return ended_; }

 private:
  std::vector<std::string> args_;
  testing_support::VirtualHost host_;
  dos::DosConfig drives_;
  uint32_t heapFreeBytes_ = dos::kDefaultHeapFreeBytes;
  std::thread thread_;
  int status_ = -1;
  std::atomic<bool> ended_ = false;
  bool started_ = false;
};

}  // namespace quirval
