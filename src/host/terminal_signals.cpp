#include "host/terminal_signals.h"

#include <fcntl.h>
#include <signal.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstring>

namespace quirval::host {

namespace {

// Every signal that ends a process by default and that the program has no
// other use for; the real-time signals are added to them at set-up.
// SIGXFSZ is not among them: the file services ignore it, so a write past
// the file-size limit fails and the file is put back.
constexpr int kEndSignals[] = {SIGINT,  SIGTERM, SIGHUP,    SIGQUIT,   SIGUSR1, SIGUSR2,
                               SIGALRM, SIGPIPE, SIGXCPU,   SIGVTALRM, SIGPROF, SIGIO,
                               SIGPWR,  SIGSTKFLT};
constexpr int kCrashSignals[] = {SIGSEGV, SIGABRT, SIGBUS, SIGFPE, SIGILL, SIGTRAP, SIGSYS};
// Room for every signal number: the lists above, the real-time range and
// the three the program handles itself.
constexpr int kSignalCount = NSIG;

// What the signal handlers need, kept where they can reach it without
// allocating or locking. Only one host at a time owns it.
struct SignalState {
  volatile sig_atomic_t armed = 0;     // the terminal is ours to restore
  volatile sig_atomic_t resized = 0;
  volatile sig_atomic_t resumed = 0;
  volatile sig_atomic_t continued = 0;  // SIGCONTs seen
  // A stop gave the terminal back: its protocols are popped and the screen
  // left until a continue takes it again. Each push of the kitty keys has
  // exactly one pop, so neither is sent twice.
  volatile sig_atomic_t givenBack = 0;
  int inFd = -1;
  int outFd = -1;
  int wakeRead = -1;
  int wakeWrite = -1;
  termios savedIn{};
  termios savedOut{};
  termios rawIn{};
  bool haveSavedIn = false;
  bool haveSavedOut = false;
  char restoreBytes[768] = {};
  size_t restoreLength = 0;
  char reenterBytes[256] = {};
  size_t reenterLength = 0;
  int signals[kSignalCount] = {};
  struct sigaction oldActions[kSignalCount] = {};
  bool installed[kSignalCount] = {};
};

SignalState g_signals;
void (*volatile g_endCleanup)() = nullptr;
alignas(16) char g_alternateStack[64 * 1024];

}  // namespace

void WriteAll(int fd, const char* bytes, size_t length) {
  while (length > 0) {
    const ssize_t written = write(fd, bytes, length);
    if (written < 0) {
      if (errno == EINTR) continue;
      return;
    }
    bytes += written;
    length -= static_cast<size_t>(written);
  }
}

namespace {

// Async-signal-safe: raw writes and tcsetattr only. Input the program never
// read is thrown away once the protocols are popped, so no key report in
// the program's own encoding spills into the shell. A terminal a stop gave
// back already gets no second pop (an end signal waiting behind the stop
// comes before the continue).
void RestoreTerminalFromHandler() {
  if (!g_signals.givenBack) WriteAll(g_signals.outFd, g_signals.restoreBytes, g_signals.restoreLength);
  if (g_signals.haveSavedIn) tcsetattr(g_signals.inFd, TCSAFLUSH, &g_signals.savedIn);
  if (g_signals.haveSavedOut) tcsetattr(g_signals.outFd, TCSADRAIN, &g_signals.savedOut);
}

void WakeUp() {
  if (g_signals.wakeWrite >= 0) {
    const char byte = 'w';
    [[maybe_unused]] const ssize_t ignored = write(g_signals.wakeWrite, &byte, 1);
  }
}

// End and crash signals: give the terminal back, then let the signal do
// what it would have done (the handler was installed to reset itself).
void OnFatalSignal(int signal) {
  const int savedErrno = errno;
  if (auto cleanup = g_endCleanup; cleanup != nullptr) cleanup();
  if (g_signals.armed) {
    g_signals.armed = 0;
    RestoreTerminalFromHandler();
  }
  errno = savedErrno;
  raise(signal);
}

void OnResize(int) {
  const int savedErrno = errno;
  g_signals.resized = 1;
  WakeUp();
  errno = savedErrno;
}

// Async-signal-safe: the parent of process pid from /proc/pid/stat
// ("pid (name) state ppid ..."; the name may hold spaces and parentheses),
// or 0 when it cannot be read.
pid_t ParentOf(pid_t pid) {
  char path[32] = "/proc/";
  char digits[16];
  int length = 0;
  for (pid_t rest = pid; rest > 0 && length < 15; rest /= 10) digits[length++] = static_cast<char>('0' + rest % 10);
  size_t at = 6;
  while (length > 0) path[at++] = digits[--length];
  const char tail[] = "/stat";
  for (const char c : tail) path[at++] = c;
  const int fd = open(path, O_RDONLY | O_CLOEXEC);
  if (fd < 0) return 0;
  char stat[512];
  const ssize_t got = read(fd, stat, sizeof stat);
  close(fd);
  ssize_t nameEnd = got - 1;
  while (nameEnd >= 0 && stat[nameEnd] != ')') --nameEnd;
  // ") S 1234": the parent's number starts four characters on.
  pid_t parent = 0;
  for (ssize_t i = nameEnd + 4; nameEnd >= 0 && i < got && stat[i] >= '0' && stat[i] <= '9'; ++i) {
    parent = parent * 10 + (stat[i] - '0');
  }
  return parent;
}

// Async-signal-safe. The kernel throws away a stop sent to an orphaned
// process group (no member has a parent in another group of the session:
// the program runs as the terminal's own command, as in "xterm -e" or
// "tmux new-session", and nobody could continue it).
bool ProcessGroupOrphaned() {
  const pid_t group = getpgrp();
  const pid_t session = getsid(0);
  pid_t ancestor = getppid();
  for (int depth = 0; depth < 64 && ancestor > 1 && getpgid(ancestor) == group; ++depth) {
    ancestor = ParentOf(ancestor);
  }
  return ancestor <= 1 || getsid(ancestor) != session;
}

// Async-signal-safe: takes the terminal again after a stop, or one that did
// not happen, and has the screen drawn again. Only a terminal that was
// given back gets the protocols pushed again: a continue without a stop
// of ours before it (a stray SIGCONT, a SIGSTOP, which no handler sees)
// finds them still pushed, and only the modes (which the shell may have
// set back) and the picture are taken again.
void ReenterTerminal() {
  tcsetattr(g_signals.inFd, TCSADRAIN, &g_signals.rawIn);
  if (g_signals.givenBack) {
    WriteAll(g_signals.outFd, g_signals.reenterBytes, g_signals.reenterLength);
    g_signals.givenBack = 0;
  }
  g_signals.resumed = 1;
  WakeUp();
}

// A stop request from outside (the terminal's own Ctrl-Z is a key here):
// give the terminal back while stopped. Where the stop cannot happen the
// program keeps its screen and runs on, as full-screen programs do.
void OnStop(int) {
  const int savedErrno = errno;
  if (ProcessGroupOrphaned()) {
    errno = savedErrno;
    return;
  }
  const bool restored = g_signals.armed != 0;
  if (restored) {
    RestoreTerminalFromHandler();
    g_signals.givenBack = 1;
  }
  g_signals.continued = 0;
  struct sigaction stop {};
  stop.sa_handler = SIG_DFL;
  sigemptyset(&stop.sa_mask);
  struct sigaction ours {};
  sigaction(SIGTSTP, &stop, &ours);
  sigset_t unblock;
  sigemptyset(&unblock);
  sigaddset(&unblock, SIGTSTP);
  sigprocmask(SIG_UNBLOCK, &unblock, nullptr);
  raise(SIGTSTP);  // stops here until SIGCONT
  sigaction(SIGTSTP, &ours, nullptr);
  // A stop thrown away after all (no SIGCONT came): the screen comes back.
  if (g_signals.continued == 0 && restored && g_signals.armed) ReenterTerminal();
  errno = savedErrno;
}

void OnContinue(int) {
  const int savedErrno = errno;
  g_signals.continued = g_signals.continued + 1;
  if (g_signals.armed) ReenterTerminal();
  errno = savedErrno;
}

void InstallHandler(int index, int signal, void (*handler)(int), int flags) {
  struct sigaction action {};
  action.sa_handler = handler;
  action.sa_flags = flags;
  sigemptyset(&action.sa_mask);
  g_signals.signals[index] = signal;
  g_signals.installed[index] = sigaction(signal, &action, &g_signals.oldActions[index]) == 0;
}

// A signal the shell told us to ignore (a background job, nohup) stays
// ignored; any other gives the terminal back before it ends the program.
void InstallEndHandler(int& index, int signal) {
  struct sigaction current {};
  sigaction(signal, nullptr, &current);
  if (current.sa_handler == SIG_IGN) {
    g_signals.installed[index++] = false;
    return;
  }
  InstallHandler(index++, signal, OnFatalSignal, SA_RESETHAND | SA_NODEFER);
}

void InstallSignalHandlers() {
  stack_t stack{};
  stack.ss_sp = g_alternateStack;
  stack.ss_size = sizeof g_alternateStack;
  sigaltstack(&stack, nullptr);  // a stack overflow still gets its restore
  int index = 0;
  for (const int signal : kEndSignals) InstallEndHandler(index, signal);
  for (int signal = SIGRTMIN; signal <= SIGRTMAX && index < kSignalCount - 16; ++signal) {
    InstallEndHandler(index, signal);
  }
  for (const int signal : kCrashSignals) {
    InstallHandler(index++, signal, OnFatalSignal, SA_RESETHAND | SA_NODEFER | SA_ONSTACK);
  }
  InstallHandler(index++, SIGWINCH, OnResize, SA_RESTART);
  InstallHandler(index++, SIGTSTP, OnStop, SA_RESTART);
  InstallHandler(index++, SIGCONT, OnContinue, SA_RESTART);
}

void RestoreSignalHandlers() {
  for (int index = 0; index < kSignalCount; ++index) {
    if (g_signals.installed[index]) {
      sigaction(g_signals.signals[index], &g_signals.oldActions[index], nullptr);
      g_signals.installed[index] = false;
    }
  }
}

}  // namespace

void SetEndSignalCleanup(void (*cleanup)()) { g_endCleanup = cleanup; }

void TakeSignals(int inFd, int outFd) {
  int wake[2];
  if (pipe2(wake, O_NONBLOCK | O_CLOEXEC) == 0) {
    g_signals.wakeRead = wake[0];
    g_signals.wakeWrite = wake[1];
  }
  g_signals.inFd = inFd;
  g_signals.outFd = outFd;
  InstallSignalHandlers();
}

void ReleaseSignals() {
  g_signals.armed = 0;
  g_signals.givenBack = 0;
  RestoreSignalHandlers();
  if (g_signals.wakeRead >= 0) close(g_signals.wakeRead);
  if (g_signals.wakeWrite >= 0) close(g_signals.wakeWrite);
  g_signals.wakeRead = g_signals.wakeWrite = -1;
}

void SetRawInputModes(const termios& raw) { g_signals.rawIn = raw; }

void SetEmergencyBytes(std::string_view restore, std::string_view reenter, const termios* savedIn,
                       const termios* savedOut, bool arm) {
  g_signals.armed = 0;  // never half-copied under a signal
  g_signals.restoreLength = std::min(restore.size(), sizeof g_signals.restoreBytes);
  std::memcpy(g_signals.restoreBytes, restore.data(), g_signals.restoreLength);
  g_signals.reenterLength = std::min(reenter.size(), sizeof g_signals.reenterBytes);
  std::memcpy(g_signals.reenterBytes, reenter.data(), g_signals.reenterLength);
  g_signals.haveSavedIn = savedIn != nullptr;
  g_signals.haveSavedOut = savedOut != nullptr;
  if (savedIn != nullptr) g_signals.savedIn = *savedIn;
  if (savedOut != nullptr) g_signals.savedOut = *savedOut;
  if (arm) g_signals.armed = 1;
}

void ArmSignals(bool armed) { g_signals.armed = armed ? 1 : 0; }

bool TakeResized() {
  if (!g_signals.resized) return false;
  g_signals.resized = 0;
  return true;
}

bool TakeResumed() {
  if (!g_signals.resumed) return false;
  g_signals.resumed = 0;
  return true;
}

int WakeUpFd() { return g_signals.wakeRead; }

void DrainWakeUps() {
  if (g_signals.wakeRead < 0) return;
  char drain[64];
  while (read(g_signals.wakeRead, drain, sizeof drain) > 0) {
  }
}

}  // namespace quirval::host
