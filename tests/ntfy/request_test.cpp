// The request prepared for the client: URL, token, fields, body, and the
// last checks before anything is sent.
#include "ntfy/request.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "message/input.h"
#include "support/settings_for.h"

namespace {

using Fields = std::vector<std::pair<std::string, std::string>>;

// The default address has a port, so tests that use it also show that the port survives into the
// URL.
config::Settings settings(std::string_view serverUrl = "https://ntfy.example.com:8443") {
  return testsupport::settingsFor(serverUrl);
}

// Preparation only: no client is involved, so the tests look at the request itself.
base::Result<transport::Request> sentRequest(const config::Settings& settings,
                                             const ntfy::Notification& notification) {
  return ntfy::prepareRequest(settings, notification);
}

TEST(Send, BuildsThePostForTheTopic) {
  // The length is given because the text holds a NUL. Built from the literal alone, the string
  // would end after "disk", 4 bytes instead of 9.
  const std::string message("disk\0full", 9);
  const auto request = sentRequest(settings(), {message, "nas: backup", "high"});
  ASSERT_TRUE(request) << request.error().message;
  EXPECT_EQ(request->url, "https://ntfy.example.com:8443/backups");
  EXPECT_EQ(request->bearerToken, "tk_secret");
  // Fields is a vector, so the comparison fixes the order of the headers as well as their content.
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
  // The priority "default" is treated like an empty one and sends no header, whereas "min" does.
  // Content-Type stays first in each row.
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
  config::Settings configured = settings("https://ntfy.example.com");
  // A path of "/" must give "/backups" and not "//backups".
  configured.endpoint.serverUrl.path = "/";
  const config::Settings before = configured;
  // Repeated on the same settings: if preparing a request changed them, a later URL could gain a
  // second topic.
  for (int attempt = 0; attempt < 3; ++attempt) {
    const auto request = sentRequest(configured, {"hi", "", ""});
    ASSERT_TRUE(request);
    EXPECT_EQ(request->url, "https://ntfy.example.com/backups");
  }
  EXPECT_EQ(configured.endpoint.serverUrl.path, "/");
  EXPECT_EQ(configured.endpoint.serverUrl.host, before.endpoint.serverUrl.host);
  EXPECT_EQ(configured.endpoint.topic, before.endpoint.topic);
}

// An empty query differs from no query: hasEmptyQuery keeps the bare "?" in both the URL and the
// request target.
TEST(Send, LoneQuestionMarkIsKept) {
  config::Settings configured = settings();
  configured.endpoint.serverUrl.hasEmptyQuery = true;
  const auto request = sentRequest(configured, {"hi", "", ""});
  ASSERT_TRUE(request);
  EXPECT_EQ(request->url, "https://ntfy.example.com:8443/backups?");
  EXPECT_EQ(request->target, "/backups?");
}

TEST(Send, RefusesHeaderValuesThatHttpForbidsBeforeSending) {
  struct Case {
    std::string name, title, token;
  };
  // The line breaks are tried in the token only, since a title with one is already refused by the
  // notification's own checks. The NUL row passes its length, 3, so that the byte after the NUL is
  // kept.
  for (const Case& c : std::vector<Case>{
           {"nul in title", std::string("a\0b", 3), "tk_secret"},
           {"escape in title", "a\x1b[31mb", "tk_secret"},
           {"delete in title", "a\x7f", "tk_secret"},
           {"line feed in token", "t", "tk_secret\nX-Injected: 1"},
           {"line break in token", "t", "tk_secret\r\nX-Injected: 1"},
           {"carriage return in token", "t", "tk_secret\r"},
           {"unit separator in token", "t", "tk\x1fsecret"},
       }) {
    config::Settings configured = settings();
    configured.token = c.token;
    const auto response = ntfy::prepareRequest(configured, {"hi", c.title, ""});
    ASSERT_FALSE(response) << c.name;
    // The error text may say what is wrong with the token but must not quote it.
    EXPECT_EQ(response.error().message.find("tk_"), std::string::npos)
        << "the token must not show: " << c.name;
  }
}

// Tab is the one control character let through, in the title and the token alike.
TEST(Send, TabIsAllowedInHeaderValues) {
  config::Settings configured = settings();
  configured.token = "tk\tsecret";
  EXPECT_TRUE(sentRequest(configured, {"hi", "a\tb", ""}));
}

TEST(Send, UnusableUrlFailsBeforeSending) {
  config::Settings unusable = settings();
  // A control character in the host makes the URL unusable although the notification itself is
  // fine.
  unusable.endpoint.serverUrl.host = "ntfy\x01.example.com";
  const auto response = ntfy::prepareRequest(unusable, {"hi", "", ""});
  ASSERT_FALSE(response);
  EXPECT_EQ(response.error().message, "create ntfy request");
}

// The blank message is refused with the message module's own error, passed on without rewording.
TEST(Send, RefusedNotificationIsNeverPrepared) {
  const auto response = ntfy::prepareRequest(settings(), {" \n", "nas", "high"});
  ASSERT_FALSE(response);
  EXPECT_EQ(response.error(), message::emptyMessage());
}

}  // namespace
