// Key L: the host (Linux) name of the file under the bar, on the message
// line. The listing shows 8.3 names only; a long or non-ASCII name gets an
// alias such as MYLONG~1.EXE, and this is how the user learns which file
// that is.
#pragma once

#include <cstddef>
#include <string>
#include <string_view>

#include "browser/browser_state.h"

namespace quirval {

// A host name (UTF-8 as the file system gives it) as screen bytes at most
// width long: characters code page 437 has become their byte; control
// characters, characters it lacks and bytes that are no UTF-8 become "?".
// A name too long loses its middle to "...", keeping its start and ending.
std::string HostNameForScreen(std::string_view hostName, size_t width);

// Shows "Linux name: " and the name of the current record's file on the
// message line; the bell when there is none (a file deleted or moved away,
// a directory that is gone).
void ShowHostName(BrowserState& state);

}  // namespace quirval
