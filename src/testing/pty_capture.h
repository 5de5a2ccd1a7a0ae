// A pseudo-terminal for trying the real terminal host without a person at
// it: the host draws into the terminal side, everything it sends is
// collected from the other side, and input can be typed into it.
// Used by the host's tests and benchmark.
#pragma once

#include <atomic>
#include <cstddef>
#include <mutex>
#include <string>
#include <string_view>
#include <thread>
#include <vector>

#include "host/linux_host.h"

namespace quirval::testing_support {

class PtyCapture {
 public:
  PtyCapture(int rows, int columns);
  ~PtyCapture();
  PtyCapture(const PtyCapture&) = delete;
  PtyCapture& operator=(const PtyCapture&) = delete;

  bool Ok() const { return terminal_ >= 0; }
  // The descriptor a host reads from and draws into.
  int TerminalFd() const { return terminal_; }
  void Resize(int rows, int columns);
  // Types bytes as if from the keyboard.
  void Type(std::string_view bytes);
  // Answers the host as a terminal would: each time `query` comes in,
  // `reply` is typed back.
  void Answer(std::string query, std::string reply);
  // Returns all bytes the terminal side sent since the last Take. Everything
  // written to the terminal side before the call is in it, however long a
  // busy machine keeps the bytes on their way (a marker written after them
  // is awaited); then it waits until nothing more arrives for quietMillis.
  // For output that a process still running writes at its own pace, wait
  // for the state it leads to instead (TakeQuiet in a loop).
  std::string Take(int quietMillis = 30);
  // The same without the marker: only the quiet spell, so nothing is
  // written into the middle of another process's output.
  std::string TakeQuiet(int quietMillis = 30);
  // Bytes collected so far, without waiting.
  size_t Count();

 private:
  void Drain();
  // Writes a marker to the terminal side and waits until the reader has
  // collected it (and takes it out again).
  void Sync();
  void AnswerQueries();

  struct Answering {
    std::string query;
    std::string reply;
    size_t searchFrom = 0;
  };

  int controller_ = -1;
  int terminal_ = -1;
  std::mutex mutex_;
  std::string collected_;
  std::vector<Answering> answers_;
  std::string received_;  // everything since the first Answer, to look for queries in
  std::atomic<bool> stop_{false};
  std::atomic<bool> reading_{false};
  int syncs_ = 0;  // the reader has bytes it has not collected yet
  std::thread reader_;
};

// Options that put a LinuxHost on the terminal side of pty.
host::LinuxHostOptions PtyHostOptions(const PtyCapture& pty, const char* term = "xterm-256color",
                                bool signals = false);

}  // namespace quirval::testing_support
