/*
 * Tells whether a name is a known priority by exact, case-sensitive comparison, so an empty name
 * fails.
 */
#include "ntfy/priority.h"

#include <algorithm>
#include <array>

namespace ntfy {

bool isPriorityName(std::string_view name) {
  static constexpr std::array<std::string_view, 6> kNames{"min", "low", "default", "high", "max", "urgent"};
  return std::find(kNames.begin(), kNames.end(), name) != kNames.end();
}

}  // namespace ntfy
