// One notification as it is sent, and the last check it passes before
// anything goes out.
#pragma once

#include <array>
#include <string>
#include <string_view>

#include "base/error.h"

namespace ntfy {

// The message, the title and the priority name (empty means the server's default).
struct Notification {
  std::string message;
  std::string title;
  std::string priority;
};

// ntfy's priority names, in rising order: the one list that the command line,
// its help and the check below all go by.
inline constexpr std::array<std::string_view, 6> kPriorityNames{"min",  "low", "default",
                                                                "high", "max", "urgent"};

// The server's own priority: sent as no header at all, and the flag's default.
inline constexpr std::string_view kDefaultPriority = kPriorityNames[2];

// True for exactly one of kPriorityNames.
bool isPriorityName(std::string_view name);

// The names as the texts for people list them: "min, low, default, high, max, or urgent".
std::string priorityNameList();

// The last check before anything is sent.  In order: blank message, size,
// UTF-8 of message and title, line breaks in the title, priority name.  The
// first three fail with message input's own errors.
[[nodiscard]] base::Status checkNotification(const Notification& notification);

}  // namespace ntfy
