/*
 * Settles before sleeping which comes first, the wanted wake-up time or the deadline, so one
 * absolute sleep is enough.
 */
#include "base/deadline.h"

#include <thread>

namespace base {

Error deadlineExceeded() { return Error{.kind = ErrorKind::kTimedOut, .message = "deadline exceeded"}; }

Status sleepWithin(Deadline deadline, std::chrono::nanoseconds duration) {
  if (duration <= std::chrono::nanoseconds::zero()) return {};
  const auto end = Clock::now() + duration;
  // A deadline that falls exactly on the end still counts as success.
  if (deadline.at() < end) {
    std::this_thread::sleep_until(deadline.at());
    return fail(deadlineExceeded());
  }
  std::this_thread::sleep_until(end);
  return {};
}

}  // namespace base
