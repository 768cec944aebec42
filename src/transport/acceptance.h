// Whether the server has taken the notification: a 2xx status line was read.
// Process-wide, for what ends a run that runs out of memory after that
// moment: the notification is out, and the run must not report a failure
// that would have it sent again.
#pragma once

namespace transport {

void noteAccepted() noexcept;
[[nodiscard]] bool notificationAccepted() noexcept;

}  // namespace transport
