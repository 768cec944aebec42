/*
 * Copies a variable's value out of the process environment into a string of its own.
 */
#include "base/environment.h"

#include <cstdlib>

namespace base {

std::string environmentVariable(std::string_view name) {
  const char* value = std::getenv(std::string(name).c_str());
  return value == nullptr ? std::string() : std::string(value);
}

}  // namespace base
