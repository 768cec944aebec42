#include "config/settings_file.h"

#include <fcntl.h>
#include <gtest/gtest.h>
#include <unistd.h>

#include <chrono>
#include <cstdio>
#include <functional>
#include <future>
#include <map>
#include <string>
#include <string_view>
#include <vector>

#include "support/case_name.h"
#include "support/process.h"
#include "support/temp_dir.h"

namespace {

const std::string kGoodJson = R"({"server_url":"https://ntfy.example","topic":"alerts","token":"tk_secret"})";

// An environment whose configuration directory is `directory`.
base::EnvironmentLookup configHome(std::string directory) {
  return [directory](std::string_view name) { return name == "XDG_CONFIG_HOME" ? directory : std::string(); };
}

// An explicit path leaves the environment alone: the directory is not looked
// for.  Only a file that is not owner-only asks whether it is a credential.
base::EnvironmentLookup unusedEnvironment() {
  return [](std::string_view name) {
    if (name != "CREDENTIALS_DIRECTORY") ADD_FAILURE() << "the environment was consulted for " << name;
    return std::string();
  };
}

struct ModeCase {
  mode_t mode;
  bool accepted;

  std::string name() const {
    char octal[8];
    std::snprintf(octal, sizeof octal, "%04o", static_cast<unsigned>(mode));
    return std::string("Mode") + octal;
  }
};

class FileModeTest : public testing::TestWithParam<ModeCase> {};

TEST_P(FileModeTest, AcceptsOnlyFilesWithoutGroupOrOtherPermissions) {
  testsupport::TempDir dir;
  const std::string path = dir.write("config.json", kGoodJson, GetParam().mode);

  const auto got = config::loadSettingsFile(path, unusedEnvironment());

  if (GetParam().accepted) {
    ASSERT_TRUE(got.has_value()) << got.error().message;
    EXPECT_EQ(got->topic, "alerts");
  } else {
    ASSERT_FALSE(got.has_value());
    EXPECT_EQ(got.error().message, "pelkor config must be owner-only");
  }
}

INSTANTIATE_TEST_SUITE_P(Modes, FileModeTest,
                         testing::Values(ModeCase{0600, true}, ModeCase{0400, true}, ModeCase{0700, true},
                                         ModeCase{04600, true}, ModeCase{0640, false}, ModeCase{0604, false},
                                         ModeCase{0610, false}, ModeCase{0601, false}, ModeCase{0620, false},
                                         ModeCase{0602, false}),
                         testsupport::CaseName());

TEST(SettingsFileTest, RefusesADirectoryEvenWhenWorldReadable) {
  testsupport::TempDir dir;
  const std::string path = dir.directory("config.json", 0777);

  const auto got = config::loadSettingsFile(path, unusedEnvironment());

  ASSERT_FALSE(got.has_value());
  EXPECT_EQ(got.error().message, "pelkor config must be a regular file");
}

TEST(SettingsFileTest, RefusesACharacterDevice) {
  const auto got = config::loadSettingsFile("/dev/null", unusedEnvironment());

  ASSERT_FALSE(got.has_value());
  EXPECT_EQ(got.error().message, "pelkor config must be a regular file");
}

TEST(SettingsFileTest, RefusesANamedPipeWithoutWaitingForAWriter) {
  testsupport::TempDir dir;
  const std::string path = dir.fifo("config.json");

  auto pending =
      std::async(std::launch::async, [&] { return config::loadSettingsFile(path, unusedEnvironment()); });
  if (pending.wait_for(std::chrono::seconds(5)) != std::future_status::ready) {
    // Unblock the stuck open so the test can end.
    ::close(::open(path.c_str(), O_WRONLY | O_NONBLOCK | O_CLOEXEC));
    FAIL() << "opening the named pipe waited for a writer";
  }
  const auto got = pending.get();

  ASSERT_FALSE(got.has_value());
  EXPECT_EQ(got.error().message, "pelkor config must be a regular file");
}

TEST(SettingsFileTest, FollowsASymbolicLinkToAnOwnerOnlyFile) {
  testsupport::TempDir dir;
  const std::string target = dir.write("real.json", kGoodJson, 0600);
  const std::string link = dir.symlink("config.json", target);  // links carry mode 0777

  const auto got = config::loadSettingsFile(link, unusedEnvironment());

  ASSERT_TRUE(got.has_value()) << got.error().message;
  EXPECT_EQ(got->token, "tk_secret");
}

TEST(SettingsFileTest, JudgesTheLinkTargetNotTheLink) {
  testsupport::TempDir dir;
  const std::string target = dir.write("real.json", kGoodJson, 0644);
  const std::string link = dir.symlink("config.json", target);

  const auto got = config::loadSettingsFile(link, unusedEnvironment());

  ASSERT_FALSE(got.has_value());
  EXPECT_EQ(got.error().message, "pelkor config must be owner-only");
}

TEST(SettingsFileTest, ReadsTheDefaultPlace) {
  testsupport::TempDir dir;
  dir.write("pelkor/config.json", kGoodJson);

  const auto got = config::loadSettingsFile("", configHome(dir.path()));

  ASSERT_TRUE(got.has_value()) << got.error().message;
  EXPECT_EQ(got->serverUrl, "https://ntfy.example");
  EXPECT_EQ(got->topic, "alerts");
  EXPECT_EQ(got->token, "tk_secret");
}

TEST(SettingsFileTest, MissingFileOrFolderAtTheDefaultPlaceIsNoError) {
  testsupport::TempDir dir;
  for (const std::string& directory : {dir.path(), dir / "no/such/folder"}) {
    const auto got = config::loadSettingsFile("", configHome(directory));

    ASSERT_TRUE(got.has_value()) << got.error().message;
    EXPECT_EQ(got->serverUrl, "");
    EXPECT_EQ(got->topic, "");
    EXPECT_EQ(got->token, "");
  }
}

TEST(SettingsFileTest, MissingExplicitFileIsAnErrorNamingThePath) {
  testsupport::TempDir dir;
  const std::string path = dir / "absent.json";

  const auto got = config::loadSettingsFile(path, unusedEnvironment());

  ASSERT_FALSE(got.has_value());
  EXPECT_EQ(got.error().message, "open pelkor config: open " + path + ": no such file or directory");
  EXPECT_EQ(got.error().kind, base::ErrorKind::kSystem);
}

TEST(SettingsFileTest, UsesTheExplicitPathAsGiven) {
  testsupport::TempDir dir;
  dir.write("config.json", kGoodJson);
  // Cleaned, this would name the file above; as given, the missing folder fails.
  const std::string path = dir / "missing/../config.json";

  const auto got = config::loadSettingsFile(path, unusedEnvironment());

  ASSERT_FALSE(got.has_value());
  EXPECT_EQ(got.error().message, "open pelkor config: open " + path + ": no such file or directory");
}

TEST(SettingsFileTest, AFileWhereAFolderShouldBeIsAnErrorAtTheDefaultPlace) {
  testsupport::TempDir dir;
  dir.write("pelkor", "not a folder");

  const auto got = config::loadSettingsFile("", configHome(dir.path() + "/./sub/../"));

  ASSERT_FALSE(got.has_value());
  // The default path is cleaned: one separator before "pelkor", no "." or "..".
  EXPECT_EQ(got.error().message,
            "open pelkor config: open " + dir.path() + "/pelkor/config.json: not a directory");
  EXPECT_EQ(got.error().kind, base::ErrorKind::kSystem);
}

TEST(SettingsFileTest, UnreadableFileIsAnOpenError) {
  if (testsupport::rerunAsUnprivilegedUser()) return;
  testsupport::TempDir dir;
  const std::string path = dir.write("config.json", kGoodJson, 0000);

  const auto got = config::loadSettingsFile(path, unusedEnvironment());

  ASSERT_FALSE(got.has_value());
  EXPECT_EQ(got.error().message, "open pelkor config: open " + path + ": permission denied");
}

TEST(SettingsFileTest, WrapsAFailedDirectoryLookup) {
  const auto got = config::loadSettingsFile("", configHome("relative"));

  ASSERT_FALSE(got.has_value());
  EXPECT_EQ(got.error().message, "resolve user config directory: path in $XDG_CONFIG_HOME is relative");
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

namespace {

// A settings file handed over as a systemd credential, laid out with a real
// access list (setfacl), judged with and without the unit's
// $CREDENTIALS_DIRECTORY naming its directory.
struct CredentialCase {
  std::string name;
  mode_t mode;                      // before the access list
  std::vector<std::string> access;  // setfacl -m arguments, in order
  bool accepted;                    // when the file is in $CREDENTIALS_DIRECTORY
  bool rootAcceptsToo = false;      // a refused layout that root, judging for the service, accepts
};

std::string setfaclPath() {
  for (const char* path : {"/usr/bin/setfacl", "/bin/setfacl"})
    if (::access(path, X_OK) == 0) return path;
  return "";
}

class CredentialTest : public testing::TestWithParam<CredentialCase> {};

TEST_P(CredentialTest, OnlyRootAndOneReaderMayReadACredential) {
  const std::string setfacl = setfaclPath();
  if (setfacl.empty()) GTEST_SKIP() << "needs setfacl (package acl)";
  testsupport::TempDir dir;
  const std::string credentials = dir.directory("credentials", 0700);
  const std::string path = dir.write("credentials/failure.json", kGoodJson, GetParam().mode);
  for (std::string entry : GetParam().access) {
    // "self" is the user the test runs as, who reads the file as the service would.
    if (const std::size_t at = entry.find("self"); at != std::string::npos)
      entry.replace(at, 4, std::to_string(::geteuid()));
    testsupport::RunOptions options;
    options.args = {"-m", entry, path};
    options.binary = setfacl;
    const auto done = testsupport::run(options);
    if (done.status != 0) GTEST_SKIP() << "no access lists here: setfacl said " << done.err;
  }
  const auto credentialsAt = [](std::string directory) -> base::EnvironmentLookup {
    return [directory](std::string_view name) {
      if (name != "CREDENTIALS_DIRECTORY") ADD_FAILURE() << "the environment was consulted for " << name;
      return name == "CREDENTIALS_DIRECTORY" ? directory : std::string();
    };
  };

  const auto inside = config::loadSettingsFile(path, credentialsAt(credentials));
  // The same file is any other settings file when the unit's directory is not its own.
  for (const std::string& elsewhere :
       std::vector<std::string>{"", dir.path(), credentials + "/failure.json", "credentials"}) {
    const auto outside = config::loadSettingsFile(path, credentialsAt(elsewhere));
    ASSERT_FALSE(outside.has_value()) << "with $CREDENTIALS_DIRECTORY " << elsewhere;
    EXPECT_EQ(outside.error().message, "pelkor config must be owner-only");
  }

  if (GetParam().accepted || (GetParam().rootAcceptsToo && ::geteuid() == 0)) {
    ASSERT_TRUE(inside.has_value()) << inside.error().message;
    EXPECT_EQ(inside->token, "tk_secret");
    // A trailing separator names the same directory.
    EXPECT_TRUE(config::loadSettingsFile(path, credentialsAt(credentials + "/")).has_value());
  } else {
    ASSERT_FALSE(inside.has_value());
    EXPECT_EQ(inside.error().message, "pelkor config must be owner-only");
  }
}

// "self" stands for the service's dynamic user, the one that reads the
// file; 65533 for anyone else.
INSTANTIATE_TEST_SUITE_P(
    Layouts, CredentialTest,
    testing::Values(
        // What systemd 257 leaves: the owner's read, one user's read through the list (mode 0440).
        CredentialCase{"ReadableByOneUser", 0400, {"u:self:r"}, true},
        // The mask takes the write away, so the user can only read.
        CredentialCase{"OneUserWhoseWriteTheMaskTakesAway", 0400, {"u:self:rw", "m::r"}, true},
        CredentialCase{"ReadableByTwoUsers", 0400, {"u:self:r", "u:65533:r"}, false},
        // The one reader is another user than the one reading it here: the
        // token is theirs to read.  Root accepts it, as the privileged check
        // of a service run as that user must.
        CredentialCase{"ReadableByAnotherUser", 0400, {"u:65533:r"}, false, true},
        CredentialCase{"WritableByTheUser", 0400, {"u:self:rw"}, false},
        CredentialCase{"ReadableByAGroup", 0400, {"g:65534:r"}, false},
        CredentialCase{"ReadableByTheOwningGroup", 0440, {"u:self:r"}, false},
        CredentialCase{"ReadableByOthersToo", 0404, {"u:self:r"}, false},
        // Without an access list, group bits are the group's: not a credential systemd made.
        CredentialCase{"GroupBitsWithoutAList", 0440, {}, false}),
    [](const testing::TestParamInfo<CredentialCase>& info) { return info.param.name; });

}  // namespace
