// A host made of a script: input events queued by a test, a virtual clock
// that only moves when the program waits, and the last screen the program
// presented, readable with its attributes. A program may run on it in its
// own thread (the headless session) or a test may call the code directly
// after queuing every event it will need.
#pragma once

#include <condition_variable>
#include <cstdint>
#include <deque>
#include <mutex>
#include <string>
#include <string_view>
#include <vector>

#include "machine/machine.h"

namespace quirval::testing_support {

// Thrown inside the program's thread when the script has ended and the
// program asks for more input; the headless runner catches it.
struct ScriptEnded {};

// Input events as a terminal host reports them.
machine::HostEvent KeyEvent(machine::KeyPair key, uint8_t shiftState = 0);
machine::HostEvent ShiftKeysEvent(uint8_t shiftState);

class VirtualHost : public machine::Host {
 public:
  struct Options {
    bool colour = true;
    bool mouse = true;
  };
  VirtualHost() : VirtualHost(Options{}) {}
  explicit VirtualHost(Options options) : options_(options) {}

  // Host side, called by the machine.
  void Present(const machine::VideoMemory& video) override;
  bool NextEvent(machine::HostEvent& event, bool wait) override;
  uint64_t MonotonicMillis() override;
  void SleepMillis(uint32_t millis) override;
  void Bell() override;
  bool ColourDisplay() override { return options_.colour; }
  bool MouseAvailable() override { return options_.mouse; }
  void WriteStdout(std::string_view text) override;
  void WriteStderr(std::string_view text) override;
  void Shutdown() override;

  // Test side; safe to call from another thread.
  void Push(const machine::HostEvent& event);
  // Several events that arrive together: the program, however quick, finds
  // the later ones queued once it has the first.
  void PushAll(const std::vector<machine::HostEvent>& events);
  void PushKey(machine::KeyPair key, uint8_t shiftState = 0);
  void PushText(std::string_view text);  // each byte as its key
  // A press and release at a 1-based cell, queued together so the program
  // never finds the press without its release (the button held); with
  // thenPause the program sees this click before anything queued after it
  // arrives.
  void PushClick(int column, int row, int button = 0, bool thenPause = true);
  // What is queued after a pause arrives only once the program has looked
  // and found nothing.
  void PushPause();
  // Interactive mode: an empty queue makes the program wait for the test
  // instead of ending the script.
  void SetInteractive(bool interactive);
  // Blocks until the program waits for input with nothing queued, or ends.
  void WaitUntilIdle();
  // The same, or false once the program has looked at its input or clock
  // `looks` more times without that (a program that never waits again
  // fails a test instead of hanging it).
  bool WaitUntilIdleWithin(uint64_t looks);
  // Ends the script: the program's next wait for input ends its thread.
  void Close();
  void MarkProgramEnded();

  machine::VideoMemory Shown() const;        // page 0 as last presented
  // Keeps a copy of every screen presented from now on, so a test can see
  // what a command showed on its way (a counter, a message during a wait).
  void RecordPresents(bool record);
  std::vector<machine::VideoMemory> Recorded() const;
  std::string Stdout() const;
  std::string Stderr() const;
  int Bells() const;
  int Presents() const;
  bool ShutDown() const;
  size_t Pending() const;

 private:
  void Looked();  // with mutex_ held

  Options options_;
  mutable std::mutex mutex_;
  std::condition_variable changed_;
  std::deque<machine::HostEvent> events_;
  machine::VideoMemory shown_;
  bool recording_ = false;
  std::vector<machine::VideoMemory> recorded_;
  std::string stdout_;
  std::string stderr_;
  uint64_t clock_ = 0;
  uint64_t looks_ = 0;                // input polls and clock reads so far
  uint64_t lookAlarm_ = UINT64_MAX;   // a waiter wants to know when looks_ gets here
  int bells_ = 0;
  int presents_ = 0;
  bool interactive_ = false;
  bool idle_ = false;
  bool closed_ = false;
  bool ended_ = false;
  bool shutDown_ = false;
};

// Text of a screen row (columns 1..80 of page 0) as code page 437 bytes.
std::string RowText(const machine::VideoMemory& video, int row);

}  // namespace quirval::testing_support
