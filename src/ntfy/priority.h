// ntfy's priority names: header-only, so that the command line and its help
// can use them without linking the delivery code.
#pragma once

#include <algorithm>
#include <array>
#include <cstddef>
#include <string>
#include <string_view>

namespace ntfy {

// In rising order: the one list that the command line, its help and the
// notification's last check all go by.
inline constexpr std::array<std::string_view, 6> kPriorityNames{"min",  "low", "default",
                                                                "high", "max", "urgent"};

// The server's own priority: sent as no header at all, and the flag's default.
inline constexpr std::string_view kDefaultPriority = kPriorityNames[2];

// True for exactly one of kPriorityNames.
inline bool isPriorityName(std::string_view name) {
  return std::find(kPriorityNames.begin(), kPriorityNames.end(), name) != kPriorityNames.end();
}

// The names as the texts for people list them: "min, low, default, high, max, or urgent".
inline std::string priorityNameList() {
  std::string list;
  for (std::size_t i = 0; i < kPriorityNames.size(); ++i) {
    if (i > 0) list += i + 1 == kPriorityNames.size() ? ", or " : ", ";
    list += kPriorityNames[i];
  }
  return list;
}

}  // namespace ntfy
