// The real libcurl client against a real HTTPS server on 127.0.0.1 (the
// scripted stand-in of tests/support), checked on the wire.
#include "transport/curl_client.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdlib>
#include <set>
#include <string>
#include <vector>

#include "ntfy/request.h"
#include "ntfy/sender.h"
#include "support/ntfy_server.h"
#include "support/settings_for.h"
#include "transport/curl_library.h"

namespace {

using namespace std::chrono_literals;
using testsupport::Action;
using testsupport::Answer;
using testsupport::CertificateKind;
using testsupport::NtfyStubServer;

const ntfy::Notification kNotification{"disk full", "nas: backup", "high"};

const std::string kNetworkFailure = "network: ntfy network request failed";

// The outcome in words, so that a check can say what it expects.
std::string outcome(const base::Status& delivered) {
  if (delivered) return "delivered";
  switch (delivered.error().kind) {
    case base::ErrorKind::kNetwork:
      return "network: " + delivered.error().message;
    case base::ErrorKind::kTimedOut:
      return "timed out: " + delivered.error().message;
    default:
      return "other: " + delivered.error().message;
  }
}

config::Settings settingsFor(const NtfyStubServer& server) {
  return testsupport::settingsFor("https://127.0.0.1:" + std::to_string(server.port()));
}

// The client is given no proxy: requests go straight to the local server,
// whatever the environment says.
class CurlClientTest : public testing::Test {
 protected:
  // A sender on the real client that trusts the test authority; its waits
  // are only recorded.
  ntfy::Sender sender(const NtfyStubServer& server, std::chrono::milliseconds timeout = 10s) {
    return ntfy::Sender(
        client(server, timeout),
        [this](base::Deadline, std::chrono::nanoseconds wait) {
          waits_.push_back(wait);
          return base::Status();
        },
        [] { return std::chrono::system_clock::now(); });
  }

  static std::unique_ptr<transport::HttpClient> client(const NtfyStubServer& server,
                                                       std::chrono::milliseconds timeout = 10s,
                                                       base::Trace trace = {}) {
    const auto curl = transport::loadCurl(transport::OpensslErrorStrings::kLoaded);
    EXPECT_TRUE(curl) << curl.error().message;
    return transport::newCurlClient(**curl, {.timeout = timeout,
                                             .roots = {.fileVariable = server.caFile(),
                                                       .directoryVariable = "",
                                                       .system = transport::builtInTrustRoots(**curl)},
                                             .trace = std::move(trace)});
  }

  std::vector<std::chrono::nanoseconds> waits_;
};

// Prepares the request as a send does, then delivers it.
base::Status deliver(const ntfy::Sender& sender, base::Deadline deadline, const config::Settings& settings,
                     const ntfy::Notification& notification) {
  const auto request = ntfy::prepareRequest(settings, notification);
  if (!request) return base::fail(request.error());
  return sender.deliver(deadline, *request);
}

std::set<std::string> lowerCaseNames(const testsupport::RecordedRequest& request) {
  std::set<std::string> names;
  for (auto [name, value] : request.headers) {
    std::transform(name.begin(), name.end(), name.begin(), [](unsigned char c) { return std::tolower(c); });
    names.insert(name);
  }
  return names;
}

TEST_F(CurlClientTest, SendsExactlyTheNotificationOnTheWire) {
  NtfyStubServer server({Answer{.status = 200}});
  ASSERT_TRUE(server.ready());
  EXPECT_EQ(outcome(deliver(sender(server), base::Deadline(), settingsFor(server), kNotification)),
            "delivered");

  const auto requests = server.requests();
  ASSERT_EQ(requests.size(), 1u);
  const auto& request = requests[0];
  EXPECT_EQ(request.method, "POST");
  EXPECT_EQ(request.target, "/backups");
  EXPECT_EQ(request.header("Authorization"), "Bearer tk_secret");
  EXPECT_EQ(request.header("Content-Type"), "text/plain; charset=utf-8");
  EXPECT_EQ(request.header("X-Title"), "nas: backup");
  EXPECT_EQ(request.header("X-Priority"), "high");
  EXPECT_EQ(request.header("Content-Length"), "9");
  EXPECT_EQ(request.body, "disk full");
  // Besides ours only what curl adds by itself: no Expect, no user agent.
  EXPECT_EQ(lowerCaseNames(request),
            (std::set<std::string>{"host", "authorization", "content-type", "x-title", "x-priority",
                                   "content-length", "accept"}));
  for (const char* name : {"Authorization", "Content-Type", "X-Title", "X-Priority"}) {
    EXPECT_EQ(request.headerCount(name), 1) << name;
  }
}

TEST_F(CurlClientTest, LoneQuestionMarkOptionalFieldsAndBinaryBody) {
  NtfyStubServer server({Answer{.status = 204}});
  ASSERT_TRUE(server.ready());
  config::Settings settings = settingsFor(server);
  settings.endpoint.serverUrl.hasEmptyQuery = true;
  const std::string message("a\0b\xc3\xa9", 5);
  EXPECT_EQ(outcome(deliver(sender(server), base::Deadline(), settings, {message, "", "default"})),
            "delivered");

  const auto requests = server.requests();
  ASSERT_EQ(requests.size(), 1u);
  EXPECT_EQ(requests[0].target, "/backups?");
  EXPECT_EQ(requests[0].body, message);
  EXPECT_EQ(requests[0].header("Content-Length"), "5");
  EXPECT_EQ(requests[0].headerCount("X-Title"), 0);
  EXPECT_EQ(requests[0].headerCount("X-Priority"), 0);
}

TEST_F(CurlClientTest, RateLimitAnswerIsReadForItsFirstRetryAfter) {
  NtfyStubServer server(
      {{.status = 429, .headers = {{"Retry-After", "2"}, {"Retry-After", "4"}}}, {.status = 200}});
  ASSERT_TRUE(server.ready());
  EXPECT_EQ(outcome(deliver(sender(server), base::Deadline(), settingsFor(server), kNotification)),
            "delivered");
  EXPECT_EQ(server.requests().size(), 2u);
  EXPECT_EQ(waits_, std::vector<std::chrono::nanoseconds>{2s});
}

TEST_F(CurlClientTest, SameServerRedirectRepeatsThePostWithItsBody) {
  const std::vector<int> statuses = {301, 302, 303, 307, 308};
  std::vector<Answer> script;
  for (const int status : statuses) {
    script.push_back({.status = status, .headers = {{"Location", "/moved-" + std::to_string(status)}}});
    script.push_back({.status = 200});
  }
  NtfyStubServer server(script);
  ASSERT_TRUE(server.ready());
  const ntfy::Sender redirected = sender(server);
  for (const int status : statuses) {
    EXPECT_EQ(outcome(deliver(redirected, base::Deadline(), settingsFor(server), kNotification)), "delivered")
        << status;
  }
  const auto requests = server.requests();
  ASSERT_EQ(requests.size(), 2 * statuses.size());
  for (std::size_t i = 0; i < statuses.size(); ++i) {
    const auto& followed = requests[2 * i + 1];
    EXPECT_EQ(followed.method, "POST") << statuses[i];
    EXPECT_EQ(followed.target, "/moved-" + std::to_string(statuses[i]));
    EXPECT_EQ(followed.body, "disk full") << statuses[i];
    EXPECT_EQ(followed.header("Content-Type"), "text/plain; charset=utf-8") << statuses[i];
    EXPECT_EQ(followed.header("Authorization"), "Bearer tk_secret") << statuses[i];
  }
}

TEST_F(CurlClientTest, RedirectToAnotherHostNeverCarriesTheToken) {
  NtfyStubServer elsewhere({Answer{.status = 200}});
  ASSERT_TRUE(elsewhere.ready());
  const std::string location = "https://localhost:" + std::to_string(elsewhere.port()) + "/elsewhere";
  NtfyStubServer server({Answer{.status = 302, .headers = {{"Location", location}}}});
  ASSERT_TRUE(server.ready());
  EXPECT_EQ(outcome(deliver(sender(server), base::Deadline(), settingsFor(server), kNotification)),
            "delivered");

  ASSERT_EQ(server.requests().size(), 1u);
  EXPECT_EQ(server.requests()[0].header("Authorization"), "Bearer tk_secret");
  const auto followed = elsewhere.requests();
  ASSERT_EQ(followed.size(), 1u);
  EXPECT_EQ(followed[0].body, "disk full");
  EXPECT_EQ(followed[0].headerCount("Authorization"), 0);
  EXPECT_EQ(followed[0].head.find("tk_secret"), std::string::npos);
}

// Each way an exchange ends without an answer that counts, and how many
// requests the server saw by then.
TEST_F(CurlClientTest, NoAnswerIsANetworkError) {
  const struct {
    const char* name;
    std::vector<Answer> script;
    bool closedPort;  // sent to port 1, where nothing listens
    std::size_t requests;
  } cases[] = {
      {"RedirectToPlainHttp",
       {{.status = 302, .headers = {{"Location", "http://127.0.0.1:9/plain"}}}},
       false,
       1},
      // The first request and ten redirects.
      {"EndlessRedirects", {{.status = 302, .headers = {{"Location", "/again"}}}}, false, 11},
      {"DroppedConnection", {{.action = Action::kCloseBeforeHeaders}}, false, 1},
      {"UnreachableServer", {{.status = 200}}, true, 0},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    NtfyStubServer server(c.script);
    ASSERT_TRUE(server.ready());
    const config::Settings settings =
        c.closedPort ? testsupport::settingsFor("https://127.0.0.1:1") : settingsFor(server);
    EXPECT_EQ(outcome(deliver(sender(server), base::Deadline(), settings, kNotification)), kNetworkFailure);
    EXPECT_EQ(server.requests().size(), c.requests);
  }
}

TEST_F(CurlClientTest, CertificatesAreAlwaysVerified) {
  for (const auto kind :
       {CertificateKind::kUntrusted, CertificateKind::kExpired, CertificateKind::kWrongHost}) {
    NtfyStubServer server({Answer{.status = 200}}, kind);
    ASSERT_TRUE(server.ready());
    EXPECT_EQ(outcome(deliver(sender(server), base::Deadline(), settingsFor(server), kNotification)),
              kNetworkFailure);
    EXPECT_TRUE(server.requests().empty()) << static_cast<int>(kind);
  }
}

TEST_F(CurlClientTest, ForbiddenHeaderBytesNeverReachTheWire) {
  NtfyStubServer server({Answer{.status = 200}});
  ASSERT_TRUE(server.ready());
  config::Settings injected = settingsFor(server);
  injected.token = "tk_secret\r\nX-Injected: 1";
  EXPECT_EQ(outcome(deliver(sender(server), base::Deadline(), injected, kNotification)),
            "other: ntfy request: the token holds a character that HTTP forbids in a header field");
  const ntfy::Notification badTitle{"hi", "nas: \x1b[2Jx", ""};
  EXPECT_EQ(outcome(deliver(sender(server), base::Deadline(), settingsFor(server), badTitle)),
            "other: ntfy request: X-Title holds a character that HTTP forbids in a header field");
  EXPECT_TRUE(server.requests().empty());
  EXPECT_EQ(server.handshakeFailures(), 0);
}

TEST_F(CurlClientTest, SilentServerEndsByTheDeadline) {
  NtfyStubServer server({Answer{.action = Action::kHang}});
  ASSERT_TRUE(server.ready());
  const auto start = base::Clock::now();
  const base::Status delivered =
      deliver(sender(server), base::Deadline::after(500ms), settingsFor(server), kNotification);
  EXPECT_EQ(outcome(delivered), "timed out: deadline exceeded");
  EXPECT_LT(base::Clock::now() - start, 3s);
}

TEST_F(CurlClientTest, ClientLimitCountsAsDeadlineExceeded) {
  NtfyStubServer server({Answer{.action = Action::kHang}});
  ASSERT_TRUE(server.ready());
  EXPECT_EQ(outcome(deliver(sender(server, 300ms), base::Deadline(), settingsFor(server), kNotification)),
            "timed out: ntfy request timed out: deadline exceeded");
}

TEST_F(CurlClientTest, OnceTheHeadArrivedTheStatusDecides) {
  struct Case {
    const char* name;
    Answer answer;
    std::int64_t status;
  };
  for (const Case& c : std::vector<Case>{
           {"dropped after head", {.status = 201, .action = Action::kCloseAfterHeaders}, 201},
           {"dropped after error head", {.status = 503, .action = Action::kCloseAfterHeaders}, 503},
           {"huge body", {.status = 200, .filler = 1 << 20}, 200},
           {"endless body", {.status = 404, .action = Action::kEndless}, 404},
       }) {
    NtfyStubServer server({c.answer});
    ASSERT_TRUE(server.ready());
    const auto start = base::Clock::now();
    const auto response =
        client(server)->send(base::Deadline(), *ntfy::prepareRequest(settingsFor(server), kNotification));
    ASSERT_TRUE(response) << c.name << ": " << response.error().message;
    EXPECT_EQ(response->statusCode, c.status) << c.name;
    EXPECT_LT(base::Clock::now() - start, 5s) << c.name;
  }
}

// A body of exactly the cap is read to its end; one byte more and curl is
// stopped (its error 23, "failure writing output"), which the trace tells.
// Either way the status stands, and the client serves the next request.
TEST_F(CurlClientTest, AnswerBodyIsReadUpToTheCap) {
  NtfyStubServer server({{.status = 200, .filler = transport::kMaxAnswerBodyBytes},
                         {.status = 201, .filler = transport::kMaxAnswerBodyBytes + 1},
                         {.status = 202, .filler = 1 << 20}});
  ASSERT_TRUE(server.ready());
  std::vector<std::string> lines;
  const auto curl =
      client(server, 10s, base::Trace([&](std::string_view line) { lines.emplace_back(line); }));
  const auto stopped = [&] {
    return std::ranges::any_of(lines, [](const std::string& line) {
      return line.starts_with("request failed: ") && line.ends_with("(curl error 23)");
    });
  };
  for (const auto& [status, cut] : {std::pair{200, false}, std::pair{201, true}, std::pair{202, true}}) {
    lines.clear();
    const auto response =
        curl->send(base::Deadline(), *ntfy::prepareRequest(settingsFor(server), kNotification));
    ASSERT_TRUE(response) << response.error().message;
    EXPECT_EQ(response->statusCode, status);
    EXPECT_EQ(stopped(), cut) << status;
  }
}

}  // namespace
