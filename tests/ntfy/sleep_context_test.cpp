#include "ntfy/sleep_context.h"

#include <gtest/gtest.h>

namespace {

using namespace std::chrono_literals;

TEST(SleepContext, WaitsTheFullDuration) {
  const auto start = base::Clock::now();
  EXPECT_EQ(ntfy::sleepContext(base::Context::background(), 30ms), nullptr);
  EXPECT_GE(base::Clock::now() - start, 30ms);
}

TEST(SleepContext, NothingToWaitForReturnsAtOnce) {
  EXPECT_EQ(ntfy::sleepContext(base::Context::background(), 0ns), nullptr);
  EXPECT_EQ(ntfy::sleepContext(base::Context::background(), -1s), nullptr);
}

TEST(SleepContext, EndsWithTheContext) {
  auto [cancelled, cancel] = base::withCancel(base::Context::background());
  cancel();
  EXPECT_EQ(ntfy::sleepContext(cancelled, 5s), base::ErrCanceled);

  const auto start = base::Clock::now();
  const auto soon = base::withTimeout(base::Context::background(), 30ms);
  EXPECT_EQ(ntfy::sleepContext(soon, 5s), base::ErrDeadlineExceeded);
  EXPECT_LT(base::Clock::now() - start, 2s);
}

}  // namespace
