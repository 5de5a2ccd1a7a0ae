// Passwords in memory: a text buffer that wipes itself, the process kept
// out of core dumps while it holds one, and a password read from a file, an
// environment variable or the terminal (without echo) straight into such a
// buffer, so no other copy of it is left behind.
#pragma once

#include <cstddef>
#include <string>
#include <string_view>

namespace quirval::dos {

// Text that is wiped (explicit_bzero) wherever it has been: when it is
// destroyed, cleared, assigned over or moved from. Its bytes live in one
// heap block that never moves behind its back: a longer text takes a new
// block and the old one is wiped first, so no copy is left in freed memory
// (a std::string leaves one in its small-string buffer and on every growth).
class SecretString {
 public:
  SecretString() = default;
  SecretString(std::string_view text) { Assign(text); }  // NOLINT: implicit, as a std::string
  SecretString(const char* text) { Assign(text); }       // NOLINT
  SecretString(const std::string& text) { Assign(text); }  // NOLINT
  SecretString(const SecretString& other) { Assign(other.View()); }
  SecretString(SecretString&& other) noexcept;
  SecretString& operator=(const SecretString& other);
  SecretString& operator=(SecretString&& other) noexcept;
  SecretString& operator=(std::string_view text);
  SecretString& operator=(const std::string& text) { return *this = std::string_view(text); }
  SecretString& operator=(const char* text) { return *this = std::string_view(text); }
  ~SecretString();

  void Assign(std::string_view text);
  void Append(char c);
  // Drops characters from the end (the rest stays where it is); the dropped
  // ones are wiped.
  void Truncate(size_t size);
  void Clear() { Truncate(0); }

  size_t size() const { return size_; }
  bool empty() const { return size_ == 0; }
  const char* data() const { return data_ != nullptr ? data_ : ""; }
  std::string_view View() const { return {data(), size_}; }
  operator std::string_view() const { return View(); }  // NOLINT: implicit

  bool operator==(const SecretString& other) const { return View() == other.View(); }
  bool operator==(std::string_view other) const { return View() == other; }
  bool operator==(const char* other) const { return View() == std::string_view(other); }

 private:
  void Reserve(size_t capacity);
  void Release();

  char* data_ = nullptr;
  size_t size_ = 0;
  size_t capacity_ = 0;
};

// Wipes a buffer the compiler may not leave out (explicit_bzero).
void WipeBytes(void* bytes, size_t count);

// Keeps the process out of core dumps and out of reach of another process
// of the same user that would read its memory (ptrace, /proc/PID/mem):
// prctl(PR_SET_DUMPABLE, 0), for as long as the process lives. Called before
// a password is read. False when the system refused.
bool KeepSecretsOutOfCoreDumps();

// The first line of a small file (a password file), without its line end,
// read straight into secret: at most maxBytes. False with the reason when it
// cannot be read or is longer. Pipes and process substitutions work too.
bool ReadSecretFile(const std::string& path, size_t maxBytes, SecretString& secret, std::string& reason);

// The value of an environment variable; false when it is not set.
bool ReadSecretEnvironment(std::string_view name, SecretString& secret);

// How a password asked for on the terminal came back.
enum class TerminalSecret {
  kRead,        // secret holds the line typed (empty when only Enter was pressed)
  kNoTerminal,  // the process has no controlling terminal (/dev/tty cannot be opened)
  kFailed,      // reason says why: a read error, too long a line, a signal
};

// Writes prompt to the controlling terminal (/dev/tty, whatever standard
// input and output are) and reads one line from it with echo off. The
// terminal's settings are given back on every way out: when the line is
// read, on an error, and before a signal that ends or stops the process
// takes effect (the signal is then raised again; after a stop the prompt is
// shown again). A line longer than maxBytes is refused.
TerminalSecret ReadSecretFromTerminal(std::string_view prompt, size_t maxBytes, SecretString& secret,
                                      std::string& reason);

}  // namespace quirval::dos
