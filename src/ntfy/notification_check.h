#pragma once

#include "base/error.h"
#include "ntfy/notification.h"

namespace ntfy {

// The last check before anything is sent.  In order: blank message, size,
// UTF-8 of message and title, line breaks in the title, priority name.  The
// first three fail with message input's own errors.
[[nodiscard]] base::Status checkNotification(const Notification& notification);

}  // namespace ntfy
