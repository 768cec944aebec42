// One notification as it is sent, and the last check it passes before
// anything goes out.
#pragma once

#include <string>

#include "base/error.h"
#include "ntfy/priority.h"

namespace ntfy {

// The message, the title and the priority name (empty means the server's default).
struct Notification {
  std::string message;
  std::string title;
  std::string priority;
};

// The last check before anything is sent.  In order: blank message, size,
// UTF-8 of message and title, line breaks in the title, priority name.  The
// first three fail with message input's own errors.
[[nodiscard]] base::Status checkNotification(const Notification& notification);

}  // namespace ntfy
