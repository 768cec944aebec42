/*
 * Holds isPriorityName to exact matches: the lower-case names pass, while other case, padding,
 * digits and unknown words fail.
 */
#include "ntfy/priority.h"

#include <gtest/gtest.h>

namespace {

TEST(PriorityName, ExactNamesOnly) {
  for (const char* name : {"min", "low", "default", "high", "max", "urgent"})
    EXPECT_TRUE(ntfy::isPriorityName(name));
  for (const char* name : {"", "High", " high", "high ", "5", "critical", "urgent\n"}) {
    EXPECT_FALSE(ntfy::isPriorityName(name)) << name;
  }
}

}  // namespace
