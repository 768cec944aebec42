/*
 * Checks TRY, which unwraps a result or returns its error from the enclosing function, and the
 * wording of system errors. The helpers build on half, which puts the odd number in its message,
 * so the text tells which step failed.
 */
#include "base/error.h"

#include <gtest/gtest.h>

#include <cerrno>

namespace {

base::Result<int> half(int value) {
  if (value % 2 != 0) return base::fail(base::ErrorKind::kInvalidInput, "odd: " + std::to_string(value));
  return value / 2;
}

// Halves twice; the first failure comes back unchanged.
base::Result<int> quarter(int value) {
  const int once = TRY(half(value));
  return TRY(half(once));
}

// Nests one TRY in another and drops the outer value. With 12, quarter gives 3 and the last half
// fails with "odd: 3".
base::Status evenQuarter(int value) {
  TRY(half(TRY(quarter(value))));
  return {};
}

TEST(Try, PassesValuesOnAndReturnsTheFirstFailure) {
  EXPECT_EQ(quarter(12), 3);
  EXPECT_EQ(quarter(6).error().message, "odd: 3");
  EXPECT_EQ(quarter(5).error().message, "odd: 5");
  EXPECT_TRUE(evenQuarter(8).has_value());
  EXPECT_EQ(evenQuarter(12).error().message, "odd: 3");
}

TEST(SystemError, TheSystemsReasonInLowerCase) {
  const base::Error error = base::withContext("open pelkor config", base::systemError("open /nope", ENOENT));
  EXPECT_EQ(error.message, "open pelkor config: open /nope: no such file or directory");
  EXPECT_EQ(error.kind, base::ErrorKind::kSystem);
  EXPECT_EQ(base::systemError("", EACCES).message, "permission denied");
}

}  // namespace
