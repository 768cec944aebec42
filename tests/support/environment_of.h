// A process environment given as a table, for code that is handed a lookup.
#pragma once

#include <map>
#include <string>
#include <string_view>
#include <utility>

#include "base/environment.h"

namespace testsupport {

using Variables = std::map<std::string, std::string, std::less<>>;

// Variables missing from the table read as unset (empty).
inline base::EnvironmentLookup environmentOf(Variables variables) {
  return [variables = std::move(variables)](std::string_view name) {
    const auto found = variables.find(name);
    return found == variables.end() ? std::string() : found->second;
  };
}

}  // namespace testsupport
