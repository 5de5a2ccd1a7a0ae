/*
 * Implements the scripted host, shared between the machine's thread and a test's thread. The
 * machine's thread calls Present, NextEvent, MonotonicMillis and the output calls; the test queues
 * events and waits. Every member takes mutex_, and changed_ wakes both sides. NextEvent sets idle_
 * while it blocks on an empty queue in interactive mode, which releases WaitUntilIdle. Close and
 * MarkProgramEnded release every waiter. With an empty queue, a waiting program on a
 * non-interactive or closed host is ended by throwing ScriptEnded.
 */
#include "testing/virtual_host.h"

#include "machine/keymap.h"

namespace quirval::testing_support {

void VirtualHost::Present(const machine::VideoMemory& video) {
  std::lock_guard lock(mutex_);
  shown_ = video;
  ++presents_;
  if (recording_) recorded_.push_back(video);
}

// A poll consumes at most one pause marker per call and reports nothing for it; a waiting call
// skips every leading marker.
bool VirtualHost::NextEvent(machine::HostEvent& event, bool wait) {
  std::unique_lock lock(mutex_);
  if (!wait) {
    // Every poll lets a millisecond pass, so polling loops see time move.
    ++clock_;
  }
  Looked();
  // A pause marker: what follows has not arrived yet when the program only
  // looks; a program that waits gets it at once.
  while (!events_.empty() && events_.front().kind == machine::HostEvent::kNone) {
    events_.pop_front();
    if (!wait) return false;
  }
  // A poll of an empty queue just returns false; only a waiting call can block or end the script.
  while (events_.empty()) {
    if (!wait) return false;
    if (!interactive_ || closed_) throw ScriptEnded{};
    // idle_ is set before notifying, so WaitUntilIdle's predicate sees it; it is cleared again
    // once an event or Close wakes this wait.
    idle_ = true;
    changed_.notify_all();
    changed_.wait(lock, [this] { return !events_.empty() || closed_; });
    idle_ = false;
  }
  event = events_.front();
  events_.pop_front();
  return true;
}

uint64_t VirtualHost::MonotonicMillis() {
  std::lock_guard lock(mutex_);
  // A closed script also ends a program that only polls the clock.
  if (closed_) throw ScriptEnded{};
  Looked();
  return clock_;
}

// With lookAlarm_ at its default of UINT64_MAX this never notifies; only WaitUntilIdleWithin
// lowers it.
void VirtualHost::Looked() {
  if (++looks_ >= lookAlarm_) changed_.notify_all();
}

// Sleeping moves the clock but is not counted as a look.
void VirtualHost::SleepMillis(uint32_t millis) {
  std::lock_guard lock(mutex_);
  clock_ += millis;
}

void VirtualHost::Bell() {
  std::lock_guard lock(mutex_);
  ++bells_;
}

void VirtualHost::WriteStdout(std::string_view text) {
  std::lock_guard lock(mutex_);
  stdout_.append(text);
}

void VirtualHost::WriteStderr(std::string_view text) {
  std::lock_guard lock(mutex_);
  stderr_.append(text);
}

void VirtualHost::Shutdown() {
  std::lock_guard lock(mutex_);
  shutDown_ = true;
}

void VirtualHost::Push(const machine::HostEvent& event) { PushAll({event}); }

void VirtualHost::PushAll(const std::vector<machine::HostEvent>& events) {
  std::lock_guard lock(mutex_);
  events_.insert(events_.end(), events.begin(), events.end());
  // Clearing idle_ under the same lock keeps a later WaitUntilIdle from returning on the idleness
  // of the wait before this push.
  idle_ = false;
  changed_.notify_all();
}

machine::HostEvent KeyEvent(machine::KeyPair key, uint8_t shiftState) {
  machine::HostEvent event;
  event.kind = machine::HostEvent::kKey;
  event.key = key;
  event.shiftState = shiftState;
  return event;
}

machine::HostEvent ShiftKeysEvent(uint8_t shiftState) {
  machine::HostEvent event;
  event.kind = machine::HostEvent::kShiftKeys;
  event.shiftState = shiftState;
  return event;
}

void VirtualHost::PushKey(machine::KeyPair key, uint8_t shiftState) { Push(KeyEvent(key, shiftState)); }

void VirtualHost::PushText(std::string_view text) {
  for (const char c : text) PushKey(machine::CharKey(static_cast<uint8_t>(c)));
}

void VirtualHost::PushPause() { Push(machine::HostEvent{}); }

// The cell is 1-based here and 0-based in the event: PushClick(1, 1) queues column 0, row 0.
void VirtualHost::PushClick(int column, int row, int button, bool thenPause) {
  machine::HostEvent press;
  press.column = column - 1;
  press.row = row - 1;
  press.button = button;
  press.kind = machine::HostEvent::kMousePress;
  machine::HostEvent release = press;
  release.kind = machine::HostEvent::kMouseRelease;
  if (thenPause) {
    PushAll({press, release, machine::HostEvent{}});
  } else {
    PushAll({press, release});
  }
}

void VirtualHost::SetInteractive(bool interactive) {
  std::lock_guard lock(mutex_);
  interactive_ = interactive;
}

void VirtualHost::WaitUntilIdle() {
  std::unique_lock lock(mutex_);
  changed_.wait(lock, [this] { return (idle_ && events_.empty()) || ended_; });
}

bool VirtualHost::WaitUntilIdleWithin(uint64_t looks) {
  std::unique_lock lock(mutex_);
  // The alarm counts from the looks so far: with looks_ at 50 and looks 100, Looked notifies from
  // look 150 on.
  lookAlarm_ = looks_ + looks;
  changed_.wait(lock, [this] { return (idle_ && events_.empty()) || ended_ || looks_ >= lookAlarm_; });
  // Putting the alarm back stops later looks from waking waiters needlessly.
  lookAlarm_ = UINT64_MAX;
  // The result tells idleness or the program's end from a wait cut short by the alarm.
  return (idle_ && events_.empty()) || ended_;
}

void VirtualHost::Close() {
  std::lock_guard lock(mutex_);
  closed_ = true;
  changed_.notify_all();
}

void VirtualHost::MarkProgramEnded() {
  std::lock_guard lock(mutex_);
  ended_ = true;
  changed_.notify_all();
}

machine::VideoMemory VirtualHost::Shown() const {
  std::lock_guard lock(mutex_);
  return shown_;
}

void VirtualHost::RecordPresents(bool record) {
  std::lock_guard lock(mutex_);
  recording_ = record;
  // Starting a recording drops older screens, so Recorded holds only those presented since.
  if (record) recorded_.clear();
}

std::vector<machine::VideoMemory> VirtualHost::Recorded() const {
  std::lock_guard lock(mutex_);
  return recorded_;
}

std::string VirtualHost::Stdout() const {
  std::lock_guard lock(mutex_);
  return stdout_;
}

std::string VirtualHost::Stderr() const {
  std::lock_guard lock(mutex_);
  return stderr_;
}

int VirtualHost::Bells() const {
  std::lock_guard lock(mutex_);
  return bells_;
}

int VirtualHost::Presents() const {
  std::lock_guard lock(mutex_);
  return presents_;
}

bool VirtualHost::ShutDown() const {
  std::lock_guard lock(mutex_);
  return shutDown_;
}

size_t VirtualHost::Pending() const {
  std::lock_guard lock(mutex_);
  return events_.size();
}

std::string RowText(const machine::VideoMemory& video, int row) {
  std::string text;
  text.reserve(machine::kColumns);
  // Columns run 1..kColumns, as VideoMemory::Char takes them.
  for (int column = 1; column <= machine::kColumns; ++column) text.push_back(static_cast<char>(video.Char(row, column)));
  return text;
}

}  // namespace quirval::testing_support
