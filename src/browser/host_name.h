// Key L: the host (Linux) name of the file under the bar, on the message
// line. The listing shows 8.3 names only; a long or non-ASCII name gets an
// alias such as MYLONG~1.EXE, and this is how the user learns which file
// that is.
#pragma once

#include <cstddef>
#include <string>
#include <string_view>

#include "browser/browser_state.h"
#include "dos/dos_types.h"

namespace quirval::browser {

// A host name (UTF-8 as the file system gives it) as screen bytes at most
// width long: characters code page 437 has become their byte; control
// characters, characters it lacks and bytes that are no UTF-8 become "?".
// A name too long loses its middle to "...", keeping its start and ending.
std::string HostNameForScreen(std::string_view hostName, size_t width);

// A symbolic link's name and target as screen bytes at most width long:
// "setup.exe -> /opt/x/tool.exe", with " (missing)", " (a directory)" or
// " (not a regular file)" after a target that is no regular file. Both
// are cleaned as HostNameForScreen cleans a name; when they do not fit, the
// longer gives way first (cut in its middle), the note after them never.
std::string HostLinkForScreen(std::string_view hostName, const dos::HostLinkInfo& link, size_t width);

// Shows "Linux name: " and the name of the current record's file on the
// message line (a symbolic link with what it leads to); the bell when there
// is none (a file deleted or moved away, a directory that is gone).
void ShowHostName(BrowserState& state);

// Key L. After a command failed, the first L shows the last error the
// listing showed with its Linux reason ("Last error 261: /srv/x/README.TXT:
// File exists"); otherwise the Linux name. L pressed while one of the two
// is shown shows the other. shownBefore: what L had shown until this key.
void ShowHostNameOrLastError(BrowserState& state, BrowserState::LineShown shownBefore);

}  // namespace quirval::browser
