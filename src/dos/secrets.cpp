#include "dos/secrets.h"

#include <fcntl.h>
#include <signal.h>
#include <string.h>
#include <sys/prctl.h>
#include <termios.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <iterator>

namespace quirval::dos {

void WipeBytes(void* bytes, size_t count) {
  if (bytes != nullptr && count > 0) explicit_bzero(bytes, count);
}

// --- SecretString -------------------------------------------------------------

SecretString::SecretString(SecretString&& other) noexcept
    : data_(other.data_), size_(other.size_), capacity_(other.capacity_) {
  // The block itself changes hands: nothing of the text stays behind.
  other.data_ = nullptr;
  other.size_ = other.capacity_ = 0;
}

SecretString& SecretString::operator=(const SecretString& other) {
  if (this != &other) Assign(other.View());
  return *this;
}

SecretString& SecretString::operator=(SecretString&& other) noexcept {
  if (this != &other) {
    Release();
    data_ = other.data_;
    size_ = other.size_;
    capacity_ = other.capacity_;
    other.data_ = nullptr;
    other.size_ = other.capacity_ = 0;
  }
  return *this;
}

SecretString& SecretString::operator=(std::string_view text) {
  Assign(text);
  return *this;
}

SecretString::~SecretString() { Release(); }

void SecretString::Release() {
  WipeBytes(data_, capacity_);
  delete[] data_;
  data_ = nullptr;
  size_ = capacity_ = 0;
}

void SecretString::Reserve(size_t capacity) {
  if (capacity <= capacity_) return;
  // At least doubled, so typing a line character by character moves the
  // text a few times only; every block left is wiped.
  capacity = std::max({capacity, capacity_ * 2, size_t{32}});
  char* grown = new char[capacity];
  if (size_ > 0) std::memcpy(grown, data_, size_);
  WipeBytes(data_, capacity_);
  delete[] data_;
  data_ = grown;
  capacity_ = capacity;
}

void SecretString::Assign(std::string_view text) {
  // text may lie inside this very buffer (s = s.View().substr(...)).
  if (data_ != nullptr && text.data() >= data_ && text.data() < data_ + capacity_) {
    std::memmove(data_, text.data(), text.size());
    Truncate(text.size());
    return;
  }
  Truncate(0);
  Reserve(text.size());
  if (!text.empty()) std::memcpy(data_, text.data(), text.size());
  size_ = text.size();
}

void SecretString::Append(char c) {
  Reserve(size_ + 1);
  data_[size_++] = c;
}

void SecretString::Truncate(size_t size) {
  if (size >= size_) return;
  WipeBytes(data_ + size, size_ - size);
  size_ = size;
}

// --- Keeping secrets out of dumps -----------------------------------------------

bool KeepSecretsOutOfCoreDumps() { return prctl(PR_SET_DUMPABLE, 0, 0, 0, 0) == 0; }

// --- Reading secrets ----------------------------------------------------------------

bool ReadSecretFile(const std::string& path, size_t maxBytes, SecretString& secret, std::string& reason) {
  secret.Clear();
  const int fd = open(path.c_str(), O_RDONLY | O_CLOEXEC | O_NOCTTY);
  if (fd < 0) {
    reason = std::strerror(errno);
    return false;
  }
  char buffer[512];
  bool ok = true, lineEnded = false;
  // One byte more than allowed tells an over-long line from a full one.
  while (!lineEnded && secret.size() <= maxBytes) {
    const ssize_t got = read(fd, buffer, sizeof buffer);
    if (got < 0 && errno == EINTR) continue;
    if (got < 0) {
      reason = std::strerror(errno);
      ok = false;
      break;
    }
    if (got == 0) break;
    for (ssize_t i = 0; i < got && !lineEnded && secret.size() <= maxBytes; ++i) {
      if (buffer[i] == '\n') {
        lineEnded = true;
      } else {
        secret.Append(buffer[i]);
      }
    }
  }
  WipeBytes(buffer, sizeof buffer);
  close(fd);
  if (ok && secret.size() > maxBytes) {
    reason = "longer than " + std::to_string(maxBytes) + " bytes";
    ok = false;
  }
  if (!ok) {
    secret.Clear();
    return false;
  }
  if (!secret.empty() && secret.View().back() == '\r') secret.Truncate(secret.size() - 1);
  return true;
}

bool ReadSecretEnvironment(std::string_view name, SecretString& secret) {
  secret.Clear();
  const char* value = std::getenv(std::string(name).c_str());
  if (value == nullptr) return false;
  secret.Assign(value);
  return true;
}

// --- The terminal ---------------------------------------------------------------

namespace {

// The signals that end or stop the process from outside while it waits for
// a line: noted by the handler, acted on once the terminal is given back.
constexpr int kPromptSignals[] = {SIGALRM, SIGHUP, SIGINT, SIGPIPE, SIGQUIT, SIGTERM, SIGTSTP, SIGTTIN, SIGTTOU};
volatile sig_atomic_t gNoted[NSIG];

void NoteSignal(int signal) { gNoted[signal] = 1; }

bool AnyNoted() {
  for (int signal : kPromptSignals) {
    if (gNoted[signal] != 0) return true;
  }
  return false;
}

bool IsStopSignal(int signal) { return signal == SIGTSTP || signal == SIGTTIN || signal == SIGTTOU; }

struct PromptRound {
  TerminalSecret result = TerminalSecret::kFailed;
  bool again = false;  // stopped and continued: ask once more
};

PromptRound PromptOnce(int fd, std::string_view prompt, size_t maxBytes, SecretString& secret, std::string& reason) {
  PromptRound round;
  secret.Clear();
  termios saved{};
  if (tcgetattr(fd, &saved) != 0) {
    reason = std::strerror(errno);
    round.result = TerminalSecret::kNoTerminal;
    return round;
  }
  for (int signal : kPromptSignals) gNoted[signal] = 0;
  struct sigaction note {}, previous[std::size(kPromptSignals)] {};
  bool caught[std::size(kPromptSignals)] = {};
  note.sa_handler = NoteSignal;
  sigemptyset(&note.sa_mask);
  note.sa_flags = 0;  // no SA_RESTART: the read returns, and the terminal is given back first
  for (size_t i = 0; i < std::size(kPromptSignals); ++i) {
    // A signal the process ignores (a job started with nohup, a pipe) stays ignored.
    if (sigaction(kPromptSignals[i], nullptr, &previous[i]) != 0 || previous[i].sa_handler == SIG_IGN) continue;
    caught[i] = sigaction(kPromptSignals[i], &note, nullptr) == 0;
  }

  termios quiet = saved;
  quiet.c_lflag &= ~static_cast<tcflag_t>(ECHO | ECHONL);
  quiet.c_lflag |= ICANON;
  const bool quieted = tcsetattr(fd, TCSAFLUSH, &quiet) == 0;
  int error = quieted ? 0 : errno;
  bool tooLong = false;
  if (quieted) {
    const ssize_t ignored = write(fd, prompt.data(), prompt.size());
    (void)ignored;
    for (;;) {
      char c = 0;
      const ssize_t got = read(fd, &c, 1);
      if (got < 0) {
        // A signal that is none of those (a window size change) only interrupts the read.
        if (errno == EINTR && !AnyNoted()) continue;
        error = errno;
        break;
      }
      if (got == 0 || c == '\n' || c == '\r') break;
      if (secret.size() < maxBytes) {
        secret.Append(c);
      } else {
        tooLong = true;
      }
      c = 0;
    }
    // The Enter typed was not echoed either.
    if ((saved.c_lflag & ECHO) != 0) {
      const ssize_t newline = write(fd, "\n", 1);
      (void)newline;
    }
    tcsetattr(fd, TCSANOW, &saved);
  }
  for (size_t i = 0; i < std::size(kPromptSignals); ++i) {
    if (caught[i]) sigaction(kPromptSignals[i], &previous[i], nullptr);
  }

  // The terminal is as it was: the signals noted now do what they do.
  bool signalled = false;
  for (int signal : kPromptSignals) {
    if (gNoted[signal] == 0) continue;
    signalled = true;
    if (IsStopSignal(signal)) round.again = true;
    kill(getpid(), signal);
  }
  if (signalled || tooLong || error != 0) {
    secret.Clear();
    if (tooLong) {
      reason = "longer than " + std::to_string(maxBytes) + " bytes";
    } else if (signalled || error == EINTR) {
      reason = "interrupted";
    } else {
      reason = std::strerror(error);
    }
    round.result = TerminalSecret::kFailed;
    return round;
  }
  round.result = TerminalSecret::kRead;
  return round;
}

}  // namespace

TerminalSecret ReadSecretFromTerminal(std::string_view prompt, size_t maxBytes, SecretString& secret,
                                      std::string& reason) {
  secret.Clear();
  reason.clear();
  for (;;) {
    const int fd = open("/dev/tty", O_RDWR | O_CLOEXEC | O_NOCTTY);
    if (fd < 0) {
      reason = std::strerror(errno);
      return TerminalSecret::kNoTerminal;
    }
    const PromptRound round = PromptOnce(fd, prompt, maxBytes, secret, reason);
    close(fd);
    if (!round.again) return round.result;
    // Stopped at the prompt (Ctrl-Z) and continued: the prompt again.
  }
}

}  // namespace quirval::dos
