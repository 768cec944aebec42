// ntfy's priority names, the one list that the command line and the last
// check before sending both go by.
#pragma once

#include <string_view>

namespace ntfy {

// True for exactly "min", "low", "default", "high", "max" and "urgent".
bool isPriorityName(std::string_view name);

}  // namespace ntfy
