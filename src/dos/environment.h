// Settings the program takes from its environment.
#pragma once

#include <string>
#include <string_view>

namespace quirval::dos {

// True and the value when the variable is set (even to an empty text).
bool GetEnvironment(std::string_view name, std::string& value);

}  // namespace quirval::dos
