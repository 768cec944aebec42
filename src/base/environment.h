// The process environment, read where the program meets the outside world.
#pragma once

#include <functional>
#include <string>
#include <string_view>

namespace base {

// How code that reads variables is handed the environment: the real one, or
// a table in tests.  An unset variable reads as empty.
using EnvironmentLookup = std::function<std::string(std::string_view name)>;

// The process's own variable; an unset variable reads as empty.
std::string environmentVariable(std::string_view name);

}  // namespace base
