/*
 * Turns the bytes the terminal sends into decoded events through TerminalInput, polling the
 * terminal alongside an optional wake-up descriptor. Every batch read goes through Feed, which
 * restarts the Esc window. TakeIn flushes pending bytes once that window closes, so a lone Esc
 * becomes a key. AwaitKittyAnswer reads the same way while it waits for the keyboard query's
 * answer.
 */
#include "host/terminal_reader.h"

#include <poll.h>
#include <time.h>
#include <unistd.h>

#include <cerrno>

namespace quirval::host {

uint64_t MonotonicNowMicros() {
  timespec now{};
  clock_gettime(CLOCK_MONOTONIC, &now);
  // Seconds scaled plus nanoseconds divided down: 2 s and 500000 ns give 2000500.
  return static_cast<uint64_t>(now.tv_sec) * 1000000u + static_cast<uint64_t>(now.tv_nsec) / 1000u;
}

uint64_t MonotonicNowMillis() {
  timespec now{};
  clock_gettime(CLOCK_MONOTONIC, &now);
  return static_cast<uint64_t>(now.tv_sec) * 1000u + static_cast<uint64_t>(now.tv_nsec) / 1000000u;
}

void TerminalReader::Feed(std::string_view bytes) {
  input_.Feed(bytes);
  // The deadline counts from the latest bytes, so a split sequence gets kEscapeMillis after each
  // piece.
  escapeDeadline_ = MonotonicNowMillis() + kEscapeMillis;
}

TerminalReader::Outcome TerminalReader::TakeIn(bool wait, int wakeFd) {
  // A non-waiting call with nothing pending skips the system call when the last look was under
  // kTerminalLookMicros ago.
  if (!wait && !input_.Pending() && TooSoonToLook()) return Outcome::kNothing;
  const uint64_t now = MonotonicNowMillis();
  // The window closed: pending bytes become keys, and kMore has the caller collect them.
  if (input_.Pending() && now >= escapeDeadline_) {
    input_.FlushPending();
    return Outcome::kMore;
  }
  // Bytes that may still grow into a sequence are waited for even by a
  // poll (see the header).
  const int timeout = input_.Pending() ? static_cast<int>(escapeDeadline_ - now) : wait ? -1 : 0;
  pollfd watched[2] = {{fd_, POLLIN, 0}, {wakeFd, POLLIN, 0}};
  const int ready = poll(watched, 2, timeout);
  if (ready < 0) return errno == EINTR ? Outcome::kMore : Outcome::kNothing;
  // A timeout with bytes still pending returns kMore so the next call flushes them.
  if (ready == 0) return !wait && !input_.Pending() ? Outcome::kNothing : Outcome::kMore;
  if (watched[1].revents != 0) {
    char drain[64];
    // Ends only when read returns 0 or fails, as an emptied non-blocking pipe does.
    while (read(wakeFd, drain, sizeof drain) > 0) {
    }
  }
  if (watched[0].revents != 0) {
    char bytes[512];
    const ssize_t count = read(fd_, bytes, sizeof bytes);
    if (count > 0) {
      Feed(std::string_view(bytes, static_cast<size_t>(count)));
    } else if (count == 0 || (errno != EINTR && errno != EAGAIN)) {
      return Outcome::kClosed;
    }
  }
  return Outcome::kMore;
}

bool TerminalReader::AwaitKittyAnswer(int millis) {
  const uint64_t deadline = MonotonicNowMillis() + static_cast<uint64_t>(millis);
  // A device attributes answer also ends the wait, even when no kitty flags came.
  while (!input_.KittyFlagsAnswered() && !input_.DeviceAttributesAnswered()) {
    const uint64_t now = MonotonicNowMillis();
    if (now >= deadline) break;
    pollfd ready{fd_, POLLIN, 0};
    const int found = poll(&ready, 1, static_cast<int>(deadline - now));
    if (found < 0 && errno == EINTR) continue;
    if (found <= 0) break;
    char bytes[512];
    const ssize_t count = read(fd_, bytes, sizeof bytes);
    if (count < 0 && errno == EINTR) continue;
    if (count <= 0) break;  // a closed terminal shows at the next read
    Feed(std::string_view(bytes, static_cast<size_t>(count)));
  }
  return input_.KittyFlagsAnswered();
}

// Reading the clock costs no system call; looking at the terminal does.
bool TerminalReader::TooSoonToLook() {
  const uint64_t micros = MonotonicNowMicros();
  if (micros - lastLookMicros_ < kTerminalLookMicros) return true;
  lastLookMicros_ = micros;
  return false;
}

}  // namespace quirval::host
