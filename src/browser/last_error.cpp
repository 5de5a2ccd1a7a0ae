/*
 * Keeps the last error number the listing showed and renders it for key L. NoteShownError replaces
 * the stored error. It attaches the host's errno and path only when the host's last failure
 * differs from the one noted before the work began. Its meaning comes from the argument or from
 * ErrorNumberMeaning, which maps special numbers, device codes and 256 plus a DOS error to text.
 * LastErrorLine prefers the host's reason to that meaning and shortens the path before anything
 * else.
 */
#include "browser/last_error.h"

#include "browser/host_name.h"
#include "dos/dos_files.h"
#include "dos/host_errors.h"

namespace quirval::browser {

namespace {

// An unchanged errno and path mean the host recorded no new failure during the work.
bool SameFailure(const dos::HostErrorInfo& a, const dos::HostErrorInfo& b) {
  return a.errnoValue == b.errnoValue && a.hostPath == b.hostPath;
}

const char* DeviceMeaning(int code) {
  switch (code) {
    case 1: return "unknown unit (or a function the call does not know)";
    case 2: return "drive not ready: the drive's directory is gone or cannot be read";
    case 3: return "unknown command (or a function the call does not know)";
    case 4: return "data error";
    case 5: return "bad request";
    case 6: return "seek error";
    case 7: return "unknown media";
    case 8: return "sector not found";
    case 9: return "printer out of paper";
    case 10: return "write fault, or the disk is full";
    case 11: return "read fault: the device could not be read";
    case 12: return "general failure: an input/output error of the device";
    default: return nullptr;
  }
}

const char* DosMeaning(int error) {
  switch (error) {
    case 1: return "invalid function";
    case 2: return "file not found";
    case 3: return "path not found";
    case 4: return "too many open files";
    case 5: return "access denied";
    case 6: return "invalid handle";
    case 12: return "invalid access code";
    case 13: return "the copy is not as long as its source: both files kept";
    case 15: return "invalid drive";
    case 17: return "not the same device";
    case 18: return "no more files";
    default: return nullptr;
  }
}

}  // namespace

std::string ErrorNumberMeaning(int number) {
  switch (number) {
    case 499: return "stopped with Esc";
    case 500: return "the file was opened but no handle came back";
    case 501: return "the file changed since it was listed: left alone";
    case 502: return "the source was opened but no handle came back";
    case 503: return "the copy was created but no handle came back";
    case 504: return "no handle came back to set the file's time";
    default: break;
  }
  // Device codes 1 to 12 are checked before the 256 range, so 2 reads as "drive not ready".
  if (const char* device = DeviceMeaning(number)) return device;
  if (number > 256) {
    // For example, 261 gives DOS error 5, "access denied".
    const int error = number - 256;
    if (const char* dos = DosMeaning(error)) return dos;
    // Delete and rename report a device error as 19 + its code.
    if (error > 19) {
      // For example, 277 gives 21, then device code 2, "drive not ready".
      if (const char* device = DeviceMeaning(error - 19)) return device;
    }
  }
  // Any number matched nowhere, such as 7777, gets this line.
  return "no further account of it";
}

void NoteShownError(ShownError& shown, int number, const dos::HostErrorInfo& before,
                    const dos::HostErrorInfo& now, const std::string& meaning) {
  // Resetting clears the host account and told of the previous error, so nothing carries over.
  shown = ShownError{};
  shown.number = number;
  // errno 0 means the host recorded no failure at all.
  if (now.errnoValue != 0 && !SameFailure(before, now)) {
    shown.hostErrno = now.errnoValue;
    shown.hostPath = now.hostPath;
  }
  shown.meaning = meaning.empty() ? ErrorNumberMeaning(number) : meaning;
}

void NoteShownError(BrowserState& state, int number, const std::string& meaning) {
  NoteShownError(state.session.lastShownError, number, state.hostErrorBefore, state.dos.LastHostError(),
                 meaning);
}

std::string LastErrorLine(const ShownError& shown, size_t width) {
  // Number 0 means no error has been noted.
  if (shown.number == 0) return "";
  std::string head = "Last error " + std::to_string(shown.number) + ": ";
  std::string reason = shown.hostErrno != 0 ? dos::HostErrorText(shown.hostErrno) : shown.meaning;
  // The reason is cleaned and cut on its own, so it stays within width even before the head is
  // added.
  reason = HostNameForScreen(reason, width);
  if (shown.hostErrno == 0 || shown.hostPath.empty()) return HostNameForScreen(head + reason, width);
  // The path gives way first: the number and the reason are the answer.
  const size_t fixed = head.size() + 2 + reason.size();
  // When no room is left for a path, the line drops the path and keeps the number and reason.
  if (fixed >= width) return HostNameForScreen(head + reason, width);
  return head + HostNameForScreen(shown.hostPath, width - fixed) + ": " + reason;
}

}  // namespace quirval::browser
