// What the host's error numbers say, for a user who asks what a failure
// stood for: the code above the DOS services never looks at errno itself.
#pragma once

#include <string>

namespace quirval::dos {

// The system's text for an errno value ("File exists", "Permission
// denied"); "Unknown error N" for a number the system has no text for.
std::string HostErrorText(int errnoValue);

}  // namespace quirval::dos
