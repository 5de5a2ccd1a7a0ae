/*
 * Gives a test a pseudo-terminal pair: the host uses the terminal side, and a reader thread drains
 * the controller side into collected_ so the host never blocks on a full pty. Type writes input to
 * the controller, and the reader types registered answers back when their query arrives. Take
 * writes a unique marker through the terminal side, waits for it to be collected, then waits for a
 * quiet spell and hands over what was collected. mutex_ guards collected_, answers_ and received_.
 */
#include "testing/pty_capture.h"

#include <poll.h>
#include <pty.h>
#include <sys/ioctl.h>
#include <time.h>
#include <unistd.h>

#include <cerrno>

namespace quirval::testing_support {

namespace {

uint64_t NowMillis() {
  timespec now{};
  clock_gettime(CLOCK_MONOTONIC, &now);
  return static_cast<uint64_t>(now.tv_sec) * 1000u + static_cast<uint64_t>(now.tv_nsec) / 1000000u;
}

}  // namespace

PtyCapture::PtyCapture(int rows, int columns) {
  winsize size{};
  size.ws_row = static_cast<unsigned short>(rows);
  size.ws_col = static_cast<unsigned short>(columns);
  // On failure both descriptors are -1, Ok is false and no reader starts.
  if (openpty(&controller_, &terminal_, nullptr, nullptr, &size) != 0) {
    controller_ = terminal_ = -1;
    return;
  }
  // The host may write more than the pty holds: read as it comes.
  reader_ = std::thread([this] { Drain(); });
}

PtyCapture::~PtyCapture() {
  stop_ = true;
  // The descriptors close only after the reader has stopped; it notices stop_ within one 10 ms
  // poll.
  if (reader_.joinable()) reader_.join();
  if (terminal_ >= 0) close(terminal_);
  if (controller_ >= 0) close(controller_);
}

void PtyCapture::Drain() {
  char buffer[8192];
  while (!stop_) {
    pollfd ready{controller_, POLLIN, 0};
    if (poll(&ready, 1, 10) <= 0) continue;
    // reading_ covers bytes that have been read but not yet collected, which TakeQuiet could not
    // see otherwise.
    reading_ = true;
    const ssize_t count = read(controller_, buffer, sizeof buffer);
    if (count > 0) {
      std::lock_guard<std::mutex> lock(mutex_);
      collected_.append(buffer, static_cast<size_t>(count));
      if (!answers_.empty()) {
        received_.append(buffer, static_cast<size_t>(count));
        AnswerQueries();
      }
    }
    reading_ = false;
    if (count < 0 && errno != EINTR && errno != EAGAIN) return;
  }
}

void PtyCapture::Answer(std::string query, std::string reply) {
  std::lock_guard<std::mutex> lock(mutex_);
  // searchFrom starts at the end of what has been received, so only queries arriving after this
  // call are answered.
  answers_.push_back({std::move(query), std::move(reply), received_.size()});
}

// Called with the lock held, from the reader thread.
void PtyCapture::AnswerQueries() {
  for (Answering& answer : answers_) {
    for (size_t at = received_.find(answer.query, answer.searchFrom); at != std::string::npos;
         at = received_.find(answer.query, answer.searchFrom)) {
      answer.searchFrom = at + answer.query.size();
      Type(answer.reply);
    }
  }
}

void PtyCapture::Resize(int rows, int columns) {
  winsize size{};
  size.ws_row = static_cast<unsigned short>(rows);
  size.ws_col = static_cast<unsigned short>(columns);
  ioctl(controller_, TIOCSWINSZ, &size);
}

void PtyCapture::Type(std::string_view bytes) {
  while (!bytes.empty()) {
    // Partial writes are resumed and EINTR is retried; any other failure drops the rest.
    const ssize_t written = write(controller_, bytes.data(), bytes.size());
    if (written <= 0) {
      if (written < 0 && errno == EINTR) continue;
      return;
    }
    bytes.remove_prefix(static_cast<size_t>(written));
  }
}

size_t PtyCapture::Count() {
  std::lock_guard<std::mutex> lock(mutex_);
  return collected_.size();
}

void PtyCapture::Sync() {
  // The counter makes each marker unique. Written to the terminal side, the marker follows
  // everything the host wrote before it.
  const std::string marker = "\x1b_quirval-sync-" + std::to_string(++syncs_) + "\x1b\\";
  std::string_view rest = marker;
  while (!rest.empty()) {
    const ssize_t written = write(terminal_, rest.data(), rest.size());
    if (written <= 0) {
      if (written < 0 && errno == EINTR) continue;
      return;
    }
    rest.remove_prefix(static_cast<size_t>(written));
  }
  // A generous bound: only a terminal side that stopped passing output on
  // would take this long, and then the quiet wait below decides.
  const uint64_t giveUp = NowMillis() + 20000;
  // Checked every millisecond; after 20 seconds, Sync returns without the marker.
  while (NowMillis() < giveUp) {
    {
      std::lock_guard<std::mutex> lock(mutex_);
      const size_t at = collected_.find(marker);
      if (at != std::string::npos) {
        // The marker is erased so Take returns only the host's bytes.
        collected_.erase(at, marker.size());
        return;
      }
    }
    timespec pause{0, 1000000L};
    nanosleep(&pause, nullptr);
  }
}

std::string PtyCapture::Take(int quietMillis) {
  Sync();
  return TakeQuiet(quietMillis);
}

std::string PtyCapture::TakeQuiet(int quietMillis) {
  size_t last = Count();
  uint64_t lastChange = NowMillis();
  while (NowMillis() - lastChange < static_cast<uint64_t>(quietMillis)) {
    timespec pause{0, 2 * 1000000L};
    nanosleep(&pause, nullptr);
    // Bytes still unread in the pty, or read and not yet collected, are
    // arriving however long a busy machine keeps the reader waiting.
    int unread = 0;
    const bool arriving = reading_ || (ioctl(controller_, FIONREAD, &unread) == 0 && unread > 0);
    const size_t now = Count();
    // A changed count, or bytes unread or mid-collection, restarts the wait: with 30 ms, output
    // every 20 ms keeps it waiting until the output stops.
    if (now != last || arriving) {
      last = now;
      lastChange = NowMillis();
    }
  }
  std::lock_guard<std::mutex> lock(mutex_);
  std::string taken;
  // Swapping leaves collected_ empty, so the next Take starts after these bytes.
  taken.swap(collected_);
  return taken;
}

host::LinuxHostOptions PtyHostOptions(const PtyCapture& pty, const char* term, bool signals) {
  host::LinuxHostOptions options;
  options.inputFd = pty.TerminalFd();
  options.outputFd = pty.TerminalFd();
  options.terminalName = term;
  options.handleSignals = signals;
  return options;
}

}  // namespace quirval::testing_support
