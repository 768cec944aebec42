#include "config/settings.h"

#include <gtest/gtest.h>

#include <map>
#include <optional>
#include <string>
#include <vector>

#include "base/environment.h"
#include "support/case_name.h"
#include "support/temp_dir.h"

namespace {

using Environment = std::map<std::string, std::string, std::less<>>;

const std::string kOriginError =
    "ntfy server URL must be an HTTPS origin without credentials, path, query, or fragment";
const std::string kGoodFile =
    R"({"server_url":"https://ntfy.example","topic":"alerts","token":"tk_FILE_SECRET"})";

struct LoadCase {
  const char* name;
  std::optional<std::string> file;  // at the default place; none: no file at all
  mode_t mode;
  Environment environment;  // XDG_CONFIG_HOME defaults to the test's folder
  std::string wantErr;      // empty: accepted with the values below
  std::string wantHost = "";
  std::string wantTopic = "";
  std::string wantToken = "";
};

class LoadSettingsTest : public testing::TestWithParam<LoadCase> {};

TEST_P(LoadSettingsTest, AppliesOverridesThenValidatesInOrder) {
  const LoadCase& tc = GetParam();
  testsupport::TempDir dir;
  if (tc.file) dir.write("pelkor/config.json", *tc.file, tc.mode);
  dir.write("elsewhere.json", R"({"server_url":"https://other.example","topic":"other","token":"tk_OTHER"})");
  Environment environment = tc.environment;
  environment.emplace("XDG_CONFIG_HOME", dir.path());
  if (environment.contains("PELKOR_CONFIG"))
    environment["PELKOR_CONFIG"] = dir / environment["PELKOR_CONFIG"];
  const base::EnvironmentLookup lookup = [&](std::string_view name) {
    const auto found = environment.find(name);
    return found == environment.end() ? std::string() : found->second;
  };

  const auto got = config::loadSettings(lookup);

  if (!tc.wantErr.empty()) {
    ASSERT_FALSE(got.has_value()) << "accepted";
    EXPECT_EQ(got.error().message, tc.wantErr);
    // Every failure here is a mistake in the settings, not in the system.
    EXPECT_EQ(got.error().kind, base::ErrorKind::kInvalidInput);
    EXPECT_EQ(got.error().message.find("tk_"), std::string::npos) << "a token leaked into the error";
    return;
  }
  ASSERT_TRUE(got.has_value()) << got.error().message;
  EXPECT_EQ(got->endpoint.serverUrl.scheme, "https");
  EXPECT_EQ(config::authority(got->endpoint.serverUrl), tc.wantHost);
  EXPECT_EQ(got->endpoint.topic, tc.wantTopic);
  EXPECT_EQ(got->token, tc.wantToken);
}

INSTANTIATE_TEST_SUITE_P(
    Settings, LoadSettingsTest,
    testing::Values(LoadCase{"FileOnly", kGoodFile, 0600, {}, "", "ntfy.example", "alerts", "tk_FILE_SECRET"},
                    LoadCase{"NothingConfigured", std::nullopt, 0, {}, kOriginError},
                    LoadCase{"EnvironmentOnly",
                             std::nullopt,
                             0,
                             {{"PELKOR_SERVER_URL", "https://env.example"},
                              {"PELKOR_TOPIC", "env"},
                              {"PELKOR_TOKEN", "tk_ENV"}},
                             "",
                             "env.example",
                             "env",
                             "tk_ENV"},
                    LoadCase{"EmptyVariablesKeepTheFile",
                             kGoodFile,
                             0600,
                             {{"PELKOR_SERVER_URL", ""}, {"PELKOR_TOPIC", ""}, {"PELKOR_TOKEN", ""}},
                             "",
                             "ntfy.example",
                             "alerts",
                             "tk_FILE_SECRET"},
                    LoadCase{"TopicVariableReplaces",
                             kGoodFile,
                             0600,
                             {{"PELKOR_TOPIC", "other"}},
                             "",
                             "ntfy.example",
                             "other",
                             "tk_FILE_SECRET"},
                    LoadCase{"TokenOfSpacesReplacesAGoodOne",
                             kGoodFile,
                             0600,
                             {{"PELKOR_TOKEN", "   "}},
                             "ntfy token is required"},
                    LoadCase{"TokenSpacesKept",
                             kGoodFile,
                             0600,
                             {{"PELKOR_TOKEN", " tk_ENV "}},
                             "",
                             "ntfy.example",
                             "alerts",
                             " tk_ENV "},
                    LoadCase{"NoTokenAnywhere",
                             R"({"server_url":"https://ntfy.example","topic":"alerts"})",
                             0600,
                             {},
                             "ntfy token is required"},
                    LoadCase{"ServerUrlVariableReplacesWhole",
                             kGoodFile,
                             0600,
                             {{"PELKOR_SERVER_URL", "https://ntfy.example/path"}},
                             kOriginError},
                    LoadCase{"InvalidServerUrl",
                             R"({"server_url":"https://ntfy.example\n","topic":"alerts","token":"tk_F"})",
                             0600,
                             {},
                             "ntfy server URL is invalid"},
                    LoadCase{"BadTopicFromEnvironment",
                             kGoodFile,
                             0600,
                             {{"PELKOR_TOPIC", "a.b"}},
                             "ntfy topic must contain 1-64 letters, numbers, dashes, or underscores"},
                    LoadCase{"UnsafeFileDespiteAllVariables",
                             kGoodFile,
                             0640,
                             {{"PELKOR_SERVER_URL", "https://env.example"},
                              {"PELKOR_TOPIC", "env"},
                              {"PELKOR_TOKEN", "tk_ENV"}},
                             "pelkor config must be owner-only"},
                    LoadCase{"DecodeErrorUnchanged",
                             R"({"token":"tk_FILE_SECRET","priority":"high"})",
                             0600,
                             {},
                             "decode pelkor config: json: unknown field \"priority\""},
                    LoadCase{"ExplicitFileSkipsTheDirectoryLookup",
                             kGoodFile,
                             0600,
                             {{"PELKOR_CONFIG", "elsewhere.json"}, {"XDG_CONFIG_HOME", "relative"}},
                             "",
                             "other.example",
                             "other",
                             "tk_OTHER"},
                    LoadCase{"RelativeXdgWithoutExplicitFile",
                             kGoodFile,
                             0600,
                             {{"XDG_CONFIG_HOME", "relative"}},
                             "resolve user config directory: path in $XDG_CONFIG_HOME is relative"}),
    testsupport::CaseName());

TEST(LoadSettingsOrderTest, LooksUpEveryVariableBeforeCheckingAnything) {
  testsupport::TempDir dir;
  std::vector<std::string> lookedUp;
  const base::EnvironmentLookup lookup = [&](std::string_view name) {
    lookedUp.emplace_back(name);
    if (name == "XDG_CONFIG_HOME") return dir.path();
    return name == "PELKOR_SERVER_URL" ? std::string("http://bad.example") : std::string();
  };

  const auto got = config::loadSettings(lookup);

  ASSERT_FALSE(got.has_value());
  EXPECT_EQ(got.error().message, kOriginError);
  // The configuration directory is looked for only once PELKOR_CONFIG is known to be unset.
  EXPECT_EQ(lookedUp, (std::vector<std::string>{"PELKOR_CONFIG", "XDG_CONFIG_HOME", "PELKOR_SERVER_URL",
                                                "PELKOR_TOPIC", "PELKOR_TOKEN"}));
}

// The trace tells where each setting came from, and the server only once it
// is valid: a URL that fails its checks may hold a password, and the token is
// never named by value.
TEST(LoadSettingsTraceTest, TellsSourcesButNeverSecrets) {
  const struct {
    const char* name;
    Environment environment;
    std::vector<std::string> lines;
    std::string error;  // empty: accepted
  } cases[] = {
      {"FromTheFile",
       {},
       {"settings file: <dir>/pelkor/config.json",
        "settings: server_url from the file, topic from the file, token from the file",
        "server https://ntfy.example, topic alerts"},
       ""},
      {"CredentialsInTheVariable",
       {{"PELKOR_SERVER_URL", "https://ana:pw-SECRET@ntfy.example"}, {"PELKOR_TOKEN", "tk_ENV_SECRET"}},
       {"settings file: <dir>/pelkor/config.json",
        "settings: server_url from PELKOR_SERVER_URL over the file's, topic from the file, token from "
        "PELKOR_TOKEN "
        "over the file's"},
       kOriginError},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    testsupport::TempDir dir;
    dir.write("pelkor/config.json", kGoodFile, 0600);
    const base::EnvironmentLookup lookup = [&](std::string_view name) {
      if (name == "XDG_CONFIG_HOME") return dir.path();
      const auto found = c.environment.find(name);
      return found == c.environment.end() ? std::string() : found->second;
    };
    std::vector<std::string> lines;
    const base::Trace trace([&](std::string_view line) { lines.emplace_back(line); });

    const auto got = config::loadSettings(lookup, trace);

    EXPECT_EQ(got ? std::string() : got.error().message, c.error);

    std::vector<std::string> want = c.lines;
    want[0].replace(want[0].find("<dir>"), 5, dir.path());
    EXPECT_EQ(lines, want);
    for (const std::string& line : lines) {
      EXPECT_EQ(line.find("SECRET"), std::string::npos) << line;
      EXPECT_EQ(line.find("pw-"), std::string::npos) << line;
    }
  }
}

}  // namespace
