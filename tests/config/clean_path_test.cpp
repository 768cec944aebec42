/*
 * Runs config::cleanPath over path strings and compares the result exactly; cases are judged as
 * text alone, so none of the paths has to exist.
 */
#include "config/clean_path.h"

#include <gtest/gtest.h>

namespace {

struct CleanCase {
  const char* path;
  const char* want;
};

class CleanPathTest : public testing::TestWithParam<CleanCase> {};

TEST_P(CleanPathTest, ResolvesLexically) { EXPECT_EQ(config::cleanPath(GetParam().path), GetParam().want); }

// At the root ".." has nowhere to go and vanishes; in "rel/../../a" the first ".." cancels "rel"
// and the second stays.
INSTANTIATE_TEST_SUITE_P(Paths, CleanPathTest,
                         testing::Values(CleanCase{"/xdg//pelkor/config.json", "/xdg/pelkor/config.json"},
                                         CleanCase{"/a/./b/../pelkor", "/a/pelkor"}, CleanCase{"/../a", "/a"},
                                         CleanCase{"rel/../../a", "../a"}, CleanCase{"./", "."},
                                         CleanCase{"/", "/"}, CleanCase{"a/b/", "a/b"}));

}  // namespace
