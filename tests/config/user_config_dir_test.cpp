#include "config/user_config_dir.h"

#include <gtest/gtest.h>

#include <functional>
#include <map>
#include <string>
#include <string_view>

#include "support/case_name.h"

namespace {

struct DirCase {
  const char* name;
  std::string xdgConfigHome;
  std::string home;
  std::string want;
  std::string wantErr;
};

class UserConfigDirTest : public testing::TestWithParam<DirCase> {};

TEST_P(UserConfigDirTest, FollowsTheLinuxRule) {
  const DirCase& tc = GetParam();
  const std::map<std::string, std::string, std::less<>> environment{{"XDG_CONFIG_HOME", tc.xdgConfigHome},
                                                                    {"HOME", tc.home}};

  const auto got = config::userConfigDir([&](std::string_view name) {
    const auto found = environment.find(name);
    return found == environment.end() ? std::string() : found->second;
  });

  if (tc.wantErr.empty()) {
    ASSERT_TRUE(got.has_value()) << got.error().message;
    EXPECT_EQ(*got, tc.want);
  } else {
    ASSERT_FALSE(got.has_value()) << "got " << *got;
    EXPECT_EQ(got.error().message, tc.wantErr);
  }
}

INSTANTIATE_TEST_SUITE_P(Linux, UserConfigDirTest,
                         testing::Values(DirCase{"XdgWins", "/xdg", "/home/me", "/xdg", ""},
                                         DirCase{"XdgTrailingSlashKept", "/xdg/", "", "/xdg/", ""},
                                         DirCase{"HomeWhenXdgEmpty", "", "/home/me", "/home/me/.config", ""},
                                         DirCase{"HomeTakenAsItIs", "", "rel", "rel/.config", ""},
                                         DirCase{"RelativeXdgDoesNotFallBack", "xdg", "/home/me", "",
                                                 "path in $XDG_CONFIG_HOME is relative"},
                                         DirCase{"NeitherSet", "", "", "",
                                                 "neither $XDG_CONFIG_HOME nor $HOME are defined"}),
                         testsupport::CaseName());

}  // namespace
