// The process environment as the program sees it: read in the process set-up
// (main.cpp) and handed down, so that tests give a table instead.
#pragma once

#include <functional>
#include <string>
#include <string_view>

namespace base {

// How code that reads variables is handed the environment.  An unset
// variable reads as empty.
using EnvironmentLookup = std::function<std::string(std::string_view name)>;

}  // namespace base
