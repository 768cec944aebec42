// The process environment, read where the program meets the outside world.
#pragma once

#include <string>
#include <string_view>

namespace base {

// The variable's value; an unset variable reads as empty.
std::string environmentVariable(std::string_view name);

}  // namespace base
