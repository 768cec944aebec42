// The request that `send` builds for the client: URL, token, fields, body.
#include "ntfy/request.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "ntfy/fake_http_client.h"

namespace {

using Fields = std::vector<std::pair<std::string, std::string>>;
using ntfy::testing::answer;
using ntfy::testing::FakeHttpClient;

config::Publisher settings(std::string host = "ntfy.example.com:8443") {
  config::Publisher settings;
  settings.ServerURL.scheme = "https";
  settings.ServerURL.host = std::move(host);
  settings.Topic = "backups";
  settings.Token = "tk_secret";
  return settings;
}

base::Result<ntfy::Request> sentRequest(const config::Publisher& settings,
                                        const ntfy::Notification& notification) {
  FakeHttpClient client({answer(200)});
  auto response = ntfy::send(client, base::Context::background(), settings, notification);
  if (!response) return base::fail(response.error());
  EXPECT_EQ(client.requests.size(), 1u);
  return client.requests.at(0);
}

TEST(Send, BuildsThePostForTheTopic) {
  const std::string message("disk\0full", 9);
  const auto request = sentRequest(settings(), {message, "nas: backup", "high"});
  ASSERT_TRUE(request) << request.error()->Error();
  EXPECT_EQ(request->url, "https://ntfy.example.com:8443/backups");
  EXPECT_EQ(request->bearerToken, "tk_secret");
  EXPECT_EQ(request->headers, (Fields{{"Content-Type", "text/plain; charset=utf-8"},
                                      {"X-Title", "nas: backup"},
                                      {"X-Priority", "high"}}));
  EXPECT_EQ(request->body, message);
}

TEST(Send, OptionalFieldsAreLeftOutWhenEmptyOrDefault) {
  struct Case {
    std::string title, priority;
    Fields expected;
  };
  const Fields contentType{{"Content-Type", "text/plain; charset=utf-8"}};
  for (const Case& c : std::vector<Case>{
           {"", "", contentType},
           {"", "default", contentType},
           {"", "min", {contentType[0], {"X-Priority", "min"}}},
           {"t", "default", {contentType[0], {"X-Title", "t"}}},
       }) {
    const auto request = sentRequest(settings(), {"hi", c.title, c.priority});
    ASSERT_TRUE(request);
    EXPECT_EQ(request->headers, c.expected)
        << "title \"" << c.title << "\", priority \"" << c.priority << '"';
  }
}

TEST(Send, PathIsReplacedAndTheSettingsStayUntouched) {
  config::Publisher configured = settings("ntfy.example.com");
  configured.ServerURL.path = "/";
  const config::Publisher before = configured;
  for (int attempt = 0; attempt < 3; ++attempt) {
    const auto request = sentRequest(configured, {"hi", "", ""});
    ASSERT_TRUE(request);
    EXPECT_EQ(request->url, "https://ntfy.example.com/backups");
  }
  EXPECT_EQ(configured.ServerURL.path, "/");
  EXPECT_EQ(configured.ServerURL.host, before.ServerURL.host);
  EXPECT_EQ(configured.Topic, before.Topic);
}

TEST(Send, LoneQuestionMarkIsKept) {
  config::Publisher configured = settings();
  configured.ServerURL.forceQuery = true;
  const auto request = sentRequest(configured, {"hi", "", ""});
  ASSERT_TRUE(request);
  EXPECT_EQ(request->url, "https://ntfy.example.com:8443/backups?");
}

TEST(Send, RefusesHeaderValuesThatHttpForbidsBeforeSending) {
  struct Case {
    std::string name, title, token;
  };
  for (const Case& c : std::vector<Case>{
           {"nul in title", std::string("a\0b", 3), "tk_secret"},
           {"escape in title", "a\x1b[31mb", "tk_secret"},
           {"delete in title", "a\x7f", "tk_secret"},
           {"line feed in token", "t", "tk_secret\nX-Injected: 1"},
           {"carriage return in token", "t", "tk_secret\r"},
           {"unit separator in token", "t", "tk\x1fsecret"},
       }) {
    config::Publisher configured = settings();
    configured.Token = c.token;
    FakeHttpClient client({});
    const auto response = ntfy::send(client, base::Context::background(), configured, {"hi", c.title, ""});
    ASSERT_FALSE(response) << c.name;
    EXPECT_TRUE(client.requests.empty()) << c.name;
    EXPECT_EQ(response.error()->Error().find("tk_"), std::string::npos)
        << "the token must not show: " << c.name;
  }
}

TEST(Send, TabIsAllowedInHeaderValues) {
  config::Publisher configured = settings();
  configured.Token = "tk\tsecret";
  EXPECT_TRUE(sentRequest(configured, {"hi", "a\tb", ""}));
}

TEST(Send, UnusableUrlFailsBeforeSending) {
  FakeHttpClient client({});
  const auto response =
      ntfy::send(client, base::Context::background(), settings("ntfy\x01.example.com"), {"hi", "", ""});
  ASSERT_FALSE(response);
  EXPECT_EQ(response.error()->Error(), "create ntfy request");
  EXPECT_TRUE(client.requests.empty());
}

}  // namespace
