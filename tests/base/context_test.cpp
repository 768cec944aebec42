/*
 * Covers the ways a context ends: by its own deadline, by a parent's cancel, or not at all. The
 * tests derive contexts from the background root and read the ending through err, deadline and
 * waitUntil. Waits that should be cut short ask for 10 s and must return in under 2 s, so a missed
 * wake-up fails a check instead of hanging the run.
 */
#include "base/context.h"

#include <gtest/gtest.h>

#include <thread>

namespace {

using namespace std::chrono_literals;

TEST(Context, BackgroundNeverEnds) {
  const auto root = base::Context::background();
  EXPECT_EQ(root.err(), nullptr);
  EXPECT_FALSE(root.deadline().has_value());
  EXPECT_EQ(root.waitUntil(base::Clock::now() + 1ms), nullptr);
}

TEST(Context, DeadlineEndsWaitEarlyWithDeadlineExceeded) {
  const auto context = base::withTimeout(base::Context::background(), 30ms);
  const auto started = base::Clock::now();
  EXPECT_EQ(context.waitUntil(started + 10s), base::ErrDeadlineExceeded);
  EXPECT_LT(base::Clock::now() - started, 2s);
  EXPECT_EQ(context.err(), base::ErrDeadlineExceeded);
}

TEST(Context, ChildKeepsTheEarlierDeadline) {
  const auto parent = base::withTimeout(base::Context::background(), 1s);
  const auto child = base::withTimeout(parent, 1h);
  EXPECT_EQ(child.deadline(), parent.deadline());
}

TEST(Context, CancelWakesAWaiterInAChild) {
  auto [parent, cancel] = base::withCancel(base::Context::background());
  const auto child = base::withTimeout(parent, 1h);
  std::thread canceller([cancel = cancel] {
    std::this_thread::sleep_for(20ms);
    cancel();
  });
  const auto started = base::Clock::now();
  EXPECT_EQ(child.waitUntil(started + 10s), base::ErrCanceled);
  EXPECT_LT(base::Clock::now() - started, 2s);
  // The checks above are EXPECTs, so a failure still reaches this join; leaving with the thread
  // joinable would end the program.
  canceller.join();
  EXPECT_EQ(parent.err(), base::ErrCanceled);
}

TEST(Context, ChildOfAnEndedParentIsBornEnded) {
  auto [parent, cancel] = base::withCancel(base::Context::background());
  cancel();
  EXPECT_EQ(base::withTimeout(parent, 1h).err(), base::ErrCanceled);
}

}  // namespace
