#include "config/publisher_file.h"

#include <gtest/gtest.h>

#include <cerrno>
#include <chrono>
#include <future>
#include <map>
#include <string>

#include "config/temp_dir.h"

namespace {

const std::string kGoodJSON = R"({"server_url":"https://ntfy.example","topic":"alerts","token":"tk_secret"})";

config::ConfigDirLookup fixedDir(std::string directory) {
  return [directory] { return base::Result<std::string>(directory); };
}

config::ConfigDirLookup unusedDir() {
  return [] {
    ADD_FAILURE() << "the directory lookup was consulted";
    return base::Result<std::string>(base::fail(base::newError("unused")));
  };
}

struct ModeCase {
  mode_t mode;
  bool accepted;
};

class FileModeTest : public testing::TestWithParam<ModeCase> {};

TEST_P(FileModeTest, AcceptsOnlyFilesWithoutGroupOrOtherPermissions) {
  configtest::TempDir dir;
  const std::string path = dir.file("config.json", kGoodJSON, GetParam().mode);

  const auto got = config::loadPublisherFile(path, unusedDir());

  if (GetParam().accepted) {
    ASSERT_TRUE(got.has_value()) << got.error()->Error();
    EXPECT_EQ(got->Topic, "alerts");
  } else {
    ASSERT_FALSE(got.has_value());
    EXPECT_EQ(got.error()->Error(), "pelkor config must be owner-only");
  }
}

INSTANTIATE_TEST_SUITE_P(Modes, FileModeTest,
                         testing::Values(ModeCase{0600, true}, ModeCase{0400, true}, ModeCase{0700, true},
                                         ModeCase{04600, true}, ModeCase{0640, false}, ModeCase{0604, false},
                                         ModeCase{0610, false}, ModeCase{0601, false}, ModeCase{0620, false},
                                         ModeCase{0602, false}),
                         [](const testing::TestParamInfo<ModeCase>& info) {
                           char name[8];
                           std::snprintf(name, sizeof name, "%04o", static_cast<unsigned>(info.param.mode));
                           return std::string("Mode") + name;
                         });

TEST(PublisherFileTest, RefusesADirectoryEvenWhenWorldReadable) {
  configtest::TempDir dir;
  const std::string path = dir.directory("config.json", 0777);

  const auto got = config::loadPublisherFile(path, unusedDir());

  ASSERT_FALSE(got.has_value());
  EXPECT_EQ(got.error()->Error(), "pelkor config must be a regular file");
}

TEST(PublisherFileTest, RefusesACharacterDevice) {
  const auto got = config::loadPublisherFile("/dev/null", unusedDir());

  ASSERT_FALSE(got.has_value());
  EXPECT_EQ(got.error()->Error(), "pelkor config must be a regular file");
}

TEST(PublisherFileTest, RefusesANamedPipeWithoutWaitingForAWriter) {
  configtest::TempDir dir;
  const std::string path = dir.fifo("config.json");

  auto pending = std::async(std::launch::async, [&] { return config::loadPublisherFile(path, unusedDir()); });
  if (pending.wait_for(std::chrono::seconds(5)) != std::future_status::ready) {
    // Unblock the stuck open so the test can end.
    ::close(::open(path.c_str(), O_WRONLY | O_NONBLOCK | O_CLOEXEC));
    FAIL() << "opening the named pipe waited for a writer";
  }
  const auto got = pending.get();

  ASSERT_FALSE(got.has_value());
  EXPECT_EQ(got.error()->Error(), "pelkor config must be a regular file");
}

TEST(PublisherFileTest, FollowsASymbolicLinkToAnOwnerOnlyFile) {
  configtest::TempDir dir;
  const std::string target = dir.file("real.json", kGoodJSON, 0600);
  const std::string link = dir.symlink("config.json", target);  // links carry mode 0777

  const auto got = config::loadPublisherFile(link, unusedDir());

  ASSERT_TRUE(got.has_value()) << got.error()->Error();
  EXPECT_EQ(got->Token, "tk_secret");
}

TEST(PublisherFileTest, JudgesTheLinkTargetNotTheLink) {
  configtest::TempDir dir;
  const std::string target = dir.file("real.json", kGoodJSON, 0644);
  const std::string link = dir.symlink("config.json", target);

  const auto got = config::loadPublisherFile(link, unusedDir());

  ASSERT_FALSE(got.has_value());
  EXPECT_EQ(got.error()->Error(), "pelkor config must be owner-only");
}

TEST(PublisherFileTest, ReadsTheDefaultPlace) {
  configtest::TempDir dir;
  dir.file("pelkor/config.json", kGoodJSON);

  const auto got = config::loadPublisherFile("", fixedDir(dir.path()));

  ASSERT_TRUE(got.has_value()) << got.error()->Error();
  EXPECT_EQ(got->ServerURL, "https://ntfy.example");
  EXPECT_EQ(got->Topic, "alerts");
  EXPECT_EQ(got->Token, "tk_secret");
}

TEST(PublisherFileTest, MissingFileOrFolderAtTheDefaultPlaceIsNoError) {
  configtest::TempDir dir;
  for (const std::string& directory : {dir.path(), dir / "no/such/folder"}) {
    const auto got = config::loadPublisherFile("", fixedDir(directory));

    ASSERT_TRUE(got.has_value()) << got.error()->Error();
    EXPECT_EQ(got->ServerURL, "");
    EXPECT_EQ(got->Topic, "");
    EXPECT_EQ(got->Token, "");
  }
}

TEST(PublisherFileTest, MissingExplicitFileIsAnErrorNamingThePath) {
  configtest::TempDir dir;
  const std::string path = dir / "absent.json";

  const auto got = config::loadPublisherFile(path, unusedDir());

  ASSERT_FALSE(got.has_value());
  EXPECT_EQ(got.error()->Error(), "open pelkor config: open " + path + ": no such file or directory");
  const auto* cause = base::as<base::SystemError>(got.error());
  ASSERT_NE(cause, nullptr);
  EXPECT_EQ(cause->code(), ENOENT);
}

TEST(PublisherFileTest, UsesTheExplicitPathAsGiven) {
  configtest::TempDir dir;
  dir.file("config.json", kGoodJSON);
  // Cleaned, this would name the file above; as given, the missing folder fails.
  const std::string path = dir / "missing/../config.json";

  const auto got = config::loadPublisherFile(path, unusedDir());

  ASSERT_FALSE(got.has_value());
  EXPECT_EQ(got.error()->Error(), "open pelkor config: open " + path + ": no such file or directory");
}

TEST(PublisherFileTest, AFileWhereAFolderShouldBeIsAnErrorAtTheDefaultPlace) {
  configtest::TempDir dir;
  dir.file("pelkor", "not a folder");

  const auto got = config::loadPublisherFile("", fixedDir(dir.path() + "/./sub/../"));

  ASSERT_FALSE(got.has_value());
  // The default path is cleaned: one separator before "pelkor", no "." or "..".
  EXPECT_EQ(got.error()->Error(),
            "open pelkor config: open " + dir.path() + "/pelkor/config.json: not a directory");
  const auto* cause = base::as<base::SystemError>(got.error());
  ASSERT_NE(cause, nullptr);
  EXPECT_EQ(cause->code(), ENOTDIR);
}

TEST(PublisherFileTest, UnreadableFileIsAnOpenError) {
  if (::geteuid() == 0) GTEST_SKIP() << "root reads any file";
  configtest::TempDir dir;
  const std::string path = dir.file("config.json", kGoodJSON, 0000);

  const auto got = config::loadPublisherFile(path, unusedDir());

  ASSERT_FALSE(got.has_value());
  EXPECT_EQ(got.error()->Error(), "open pelkor config: open " + path + ": permission denied");
}

TEST(PublisherFileTest, WrapsAFailedDirectoryLookup) {
  const auto got = config::loadPublisherFile("", [] {
    return base::Result<std::string>(base::fail(base::newError("path in $XDG_CONFIG_HOME is relative")));
  });

  ASSERT_FALSE(got.has_value());
  EXPECT_EQ(got.error()->Error(), "resolve user config directory: path in $XDG_CONFIG_HOME is relative");
}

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

  const auto got = config::UserConfigDir([&](std::string_view name) {
    const auto found = environment.find(name);
    return found == environment.end() ? std::string() : found->second;
  });

  if (tc.wantErr.empty()) {
    ASSERT_TRUE(got.has_value()) << got.error()->Error();
    EXPECT_EQ(*got, tc.want);
  } else {
    ASSERT_FALSE(got.has_value()) << "got " << *got;
    EXPECT_EQ(got.error()->Error(), tc.wantErr);
  }
}

INSTANTIATE_TEST_SUITE_P(
    Linux, UserConfigDirTest,
    testing::Values(DirCase{"XdgWins", "/xdg", "/home/me", "/xdg", ""},
                    DirCase{"XdgTrailingSlashKept", "/xdg/", "", "/xdg/", ""},
                    DirCase{"HomeWhenXdgEmpty", "", "/home/me", "/home/me/.config", ""},
                    DirCase{"HomeTakenAsItIs", "", "rel", "rel/.config", ""},
                    DirCase{"RelativeXdgDoesNotFallBack", "xdg", "/home/me", "",
                            "path in $XDG_CONFIG_HOME is relative"},
                    DirCase{"NeitherSet", "", "", "", "neither $XDG_CONFIG_HOME nor $HOME are defined"}),
    [](const testing::TestParamInfo<DirCase>& info) { return std::string(info.param.name); });

struct CleanCase {
  const char* path;
  const char* want;
};

class CleanPathTest : public testing::TestWithParam<CleanCase> {};

TEST_P(CleanPathTest, ResolvesLexically) { EXPECT_EQ(config::cleanPath(GetParam().path), GetParam().want); }

INSTANTIATE_TEST_SUITE_P(Paths, CleanPathTest,
                         testing::Values(CleanCase{"/xdg//pelkor/config.json", "/xdg/pelkor/config.json"},
                                         CleanCase{"/a/./b/../pelkor", "/a/pelkor"}, CleanCase{"/../a", "/a"},
                                         CleanCase{"rel/../../a", "../a"}, CleanCase{"./", "."},
                                         CleanCase{"/", "/"}, CleanCase{"a/b/", "a/b"}));

}  // namespace
