// The program's name and version as the title bar and the version line show
// them. The version number is set once, in the build (CMakeLists.txt).
#pragma once

#include <string_view>

namespace quirval::core {

extern const std::string_view kProgramTitle;  // "Quirval 1.0c"

}  // namespace quirval::core
