/*
 * Checks sleepWithin, which waits for a duration unless a deadline comes first, and the Deadline
 * type it takes. A default Deadline stands for no limit: it never passes, and cap hands back the
 * other moment. Lower time bounds are exact, while upper ones are loose so that a busy machine
 * does not fail them.
 */
#include "base/deadline.h"

#include <gtest/gtest.h>

namespace {

using namespace std::chrono_literals;

TEST(SleepWithin, WaitsTheFullDurationBeforeTheDeadline) {
  const auto started = base::Clock::now();
  EXPECT_TRUE(base::sleepWithin(base::Deadline::after(5s), 30ms).has_value());
  EXPECT_GE(base::Clock::now() - started, 30ms);
  EXPECT_TRUE(base::sleepWithin(base::Deadline(), 1ms).has_value()) << "no deadline at all";
}

TEST(SleepWithin, NothingToWaitForReturnsAtOnceEvenPastTheDeadline) {
  const base::Deadline passed(base::Clock::now() - 1s);
  EXPECT_TRUE(base::sleepWithin(passed, 0ns).has_value());
  EXPECT_TRUE(base::sleepWithin(passed, -1s).has_value());
}

TEST(SleepWithin, EndsAtTheDeadline) {
  const auto started = base::Clock::now();
  const auto slept = base::sleepWithin(base::Deadline::after(30ms), 5s);
  const auto took = base::Clock::now() - started;
  ASSERT_FALSE(slept.has_value());
  EXPECT_EQ(slept.error(), base::deadlineExceeded());
  EXPECT_EQ(slept.error().kind, base::ErrorKind::kTimedOut);
  EXPECT_GE(took, 30ms);
  EXPECT_LT(took, 2s);
  EXPECT_FALSE(base::sleepWithin(base::Deadline(base::Clock::now() - 1s), 5s).has_value());
}

TEST(Deadline, CapIsTheEarlierMoment) {
  const auto now = base::Clock::now();
  EXPECT_EQ(base::Deadline(now + 1s).cap(now + 10s), now + 1s);
  EXPECT_EQ(base::Deadline(now + 10s).cap(now + 1s), now + 1s);
  EXPECT_EQ(base::Deadline().cap(now), now);
  EXPECT_FALSE(base::Deadline().passed());
  // The clock may still read exactly `now` here, so a deadline has to count as passed at its own
  // moment.
  EXPECT_TRUE(base::Deadline(now).passed());
}

}  // namespace
