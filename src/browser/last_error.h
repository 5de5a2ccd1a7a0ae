// The last error number the listing showed, kept for key L: with the
// host's account of it (the Linux reason and path) when the host gave one,
// else with what the number means.
#pragma once

#include <cstddef>
#include <string>

#include "browser/browser_session.h"
#include "browser/browser_state.h"
#include "dos/dos_types.h"

namespace quirval::browser {

// Notes in shown an error number the listing has just shown on its message
// line (or in a box). before: the host's last failure as it stood when the work
// began; a different one now is this error's account. meaning: what the
// number stands for when the host gave no account (empty: the number's
// usual meaning, ErrorNumberMeaning).
void NoteShownError(ShownError& shown, int number, const dos::HostErrorInfo& before,
                    const dos::HostErrorInfo& now, const std::string& meaning = "");
// The same for a command of the browser, the work having begun when
// state.hostErrorBefore was taken.
void NoteShownError(BrowserState& state, int number, const std::string& meaning = "");

// What an error number of the listing means (the codes of the file
// primitives: device codes 1-12, 256 + a DOS error, 499-504): "access
// denied", "drive not ready", "stopped with Esc", ...
std::string ErrorNumberMeaning(int number);

// The line key L shows for the last error, as screen bytes at most width
// long: "Last error 261: /srv/x/README.TXT: File exists", or "Last error
// 499: stopped with Esc" without a host account; empty when none was shown.
std::string LastErrorLine(const ShownError& shown, size_t width);

}  // namespace quirval::browser
