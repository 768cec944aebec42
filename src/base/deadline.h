// The moment by which a piece of work must be over.  It is handed down the
// calls of one delivery: each wait ends by it at the latest, and each request
// gets no more time than is left.
#pragma once

#include <chrono>

#include "base/error.h"

namespace base {

using Clock = std::chrono::steady_clock;

class Deadline {
 public:
  // No limit at all.
  Deadline() = default;
  explicit Deadline(Clock::time_point at) : at_(at) {}
  static Deadline after(Clock::duration duration) { return Deadline(Clock::now() + duration); }

  Clock::time_point at() const { return at_; }
  bool passed() const { return Clock::now() >= at_; }
  // The earlier of this deadline and `other`.
  Clock::time_point cap(Clock::time_point other) const { return other < at_ ? other : at_; }

 private:
  Clock::time_point at_ = Clock::time_point::max();
};

// What a wait or request returns once the deadline has passed.
[[nodiscard]] Error deadlineExceeded();

// Sleeps `duration` (not at all when it is zero or less), but never past the
// deadline: a wait that the deadline cuts short fails with deadlineExceeded().
[[nodiscard]] Status sleepWithin(Deadline deadline, std::chrono::nanoseconds duration);

}  // namespace base
