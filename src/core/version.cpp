#include "core/version.h"

// The build passes the version text ("1.0c"): major.minor, then the patch
// level as a letter.
#ifndef QUIRVAL_VERSION_TEXT
#error "QUIRVAL_VERSION_TEXT comes from the build"
#endif

namespace quirval::core {

const std::string_view kProgramTitle = "Quirval " QUIRVAL_VERSION_TEXT;

}  // namespace quirval::core
