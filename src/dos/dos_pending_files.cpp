#include "dos/dos_pending_files.h"

#include <unistd.h>

#include <atomic>
#include <cstdlib>
#include <cstring>

namespace quirval::dos {

namespace {

// Fixed slots a signal handler can walk without allocating: a path is
// written whole before its slot is marked used, and the mark cleared
// before the slot is reused.
constexpr int kSlots = 8;
constexpr size_t kPathBytes = 4096;

struct Slot {
  std::atomic<bool> used{false};
  char path[kPathBytes];
};

Slot g_slots[kSlots];

}  // namespace

bool RegisterPendingFile(const std::string& hostPath) {
  if (hostPath.size() >= kPathBytes) return false;
  for (auto& slot : g_slots) {
    if (slot.used.load()) continue;
    std::memcpy(slot.path, hostPath.c_str(), hostPath.size() + 1);
    slot.used.store(true);
    return true;
  }
  return false;
}

void ForgetPendingFile(const std::string& hostPath) {
  for (auto& slot : g_slots) {
    if (slot.used.load() && hostPath == slot.path) slot.used.store(false);
  }
}

void RemovePendingFiles() {
  for (auto& slot : g_slots) {
    if (slot.used.load()) {
      unlink(slot.path);
      slot.used.store(false);
    }
  }
}

namespace {

sigset_t EndingSignals() {
  sigset_t set;
  sigemptyset(&set);
  for (int signal : {SIGINT, SIGTERM, SIGHUP, SIGQUIT, SIGTSTP, SIGUSR1, SIGUSR2, SIGPIPE, SIGALRM}) {
    sigaddset(&set, signal);
  }
  return set;
}

}  // namespace

SignalHold::SignalHold() {
  const sigset_t ending = EndingSignals();
  // Threads of a test run share the process; each holds its own mask.
  pthread_sigmask(SIG_BLOCK, &ending, &previous_);
}

SignalHold::~SignalHold() { pthread_sigmask(SIG_SETMASK, &previous_, nullptr); }

void PrepareProcessForFileWork() {
  signal(SIGXFSZ, SIG_IGN);
  // exit() from anywhere (a fatal end mid-copy) leaves no copy behind either.
  static const bool registered = std::atexit(RemovePendingFiles) == 0;
  (void)registered;
}

}  // namespace quirval::dos
