// Lexical path cleaning, for the default configuration path.
#pragma once

#include <string>
#include <string_view>

namespace config {

// Joins with "/" and resolves ".", ".." and repeated separators lexically.
std::string cleanPath(std::string_view path);

}  // namespace config
