// The real binary delivering to the local HTTPS stand-in: what the server
// receives byte for byte, how each answer becomes an exit status, the waits
// between attempts, transport faults, the token staying out of the output, and
// the server URL: an international name is reached under its ASCII form, a
// port no connection can use is refused before any connection.
#include <gtest/gtest.h>
#include <unistd.h>

#include <map>
#include <string>
#include <vector>

#include "e2e/delivery_fixture.h"
#include "support/case_name.h"
#include "support/landlock_abi.h"
#include "support/loopback_port.h"

namespace {

using testsupport::Action;
using testsupport::Answer;
using testsupport::CertificateKind;
using testsupport::DeliveryFixture;
using testsupport::Input;
using testsupport::Invocation;
using testsupport::kAuthenticationFailed;
using testsupport::kDeliveryFailed;
using testsupport::kRejected;
using testsupport::kToken;
using testsupport::kTopic;
using testsupport::NtfyStubServer;
using testsupport::OutcomeCase;
using testsupport::RecordedRequest;
using testsupport::RunResult;
using testsupport::TokenIn;
using namespace std::chrono_literals;

std::string localHostname() {
  char name[256] = {};
  gethostname(name, sizeof name - 1);
  return name;
}

class Delivery : public DeliveryFixture {
 protected:
  Delivery() : DeliveryFixture(TokenIn::kEnvironment, 30s) {}
};

struct RequestCase {
  const char* name;
  Invocation invocation;
  std::string title;     // after the host name and ": "; empty: the host name alone
  std::string priority;  // empty: no X-Priority field
  std::string body;
};

class DeliveryRequest : public Delivery, public testing::WithParamInterface<RequestCase> {};

TEST_P(DeliveryRequest, ServerReceivesExactlyTheNotification) {
  const RequestCase& c = GetParam();
  NtfyStubServer server({{.status = 200, .body = "{\"id\":\"x\"}"}});
  ASSERT_TRUE(server.ready());
  const RunResult result = send(server, c.invocation);
  EXPECT_EQ(result.status, 0) << result.err;
  EXPECT_EQ(result.out, "");
  EXPECT_EQ(result.err, "");

  const std::vector<RecordedRequest> requests = server.requests();
  ASSERT_EQ(requests.size(), 1u);
  const RecordedRequest& request = requests[0];
  EXPECT_EQ(request.method, "POST");
  EXPECT_EQ(request.target, "/" + kTopic + c.invocation.urlSuffix);
  EXPECT_EQ(request.header("Authorization"), "Bearer " + kToken);
  EXPECT_EQ(request.header("Content-Type"), "text/plain; charset=utf-8");
  EXPECT_EQ(request.header("X-Title"), c.title.empty() ? localHostname() : localHostname() + ": " + c.title);
  EXPECT_EQ(request.headerCount("X-Priority"), c.priority.empty() ? 0 : 1);
  EXPECT_EQ(request.header("X-Priority"), c.priority);
  for (const char* single : {"Authorization", "Content-Type", "X-Title", "Content-Length"}) {
    EXPECT_EQ(request.headerCount(single), 1) << single;
  }
  EXPECT_EQ(request.body, c.body);
  EXPECT_EQ(request.header("Content-Length"), std::to_string(c.body.size()));
  EXPECT_EQ(request.headerCount("Cookie"), 0);
}

const std::string kLongest(4096, 'a');

INSTANTIATE_TEST_SUITE_P(
    Requests, DeliveryRequest,
    testing::Values(
        RequestCase{"TitleAndPriorityFlags",
                    {.args = {"--title", "backup", "--priority", "high", "disk full"}},
                    "backup",
                    "high",
                    "disk full"},
        RequestCase{"PipedMessageLosesOneLineEnding",
                    {.args = {}, .input = Input::kPipe, .inputData = "disk full\n"},
                    "",
                    "",
                    "disk full"},
        RequestCase{"DefaultPrioritySendsNoField",
                    {.args = {"--priority", "default", "two", "words"}},
                    "",
                    "",
                    "two words"},
        RequestCase{"RawUtf8TitleAndLineBreaksInBody",
                    {.args = {"--title", "caf\xc3\xa9 \xe2\x98\x95", "--priority", "urgent", "one\r\ntwo\n"}},
                    "caf\xc3\xa9 \xe2\x98\x95",
                    "urgent",
                    "one\r\ntwo\n"},
        RequestCase{"LargestMessage",
                    {.args = {"--priority", "min"}, .input = Input::kPipe, .inputData = kLongest + "\r\n"},
                    "",
                    "min",
                    kLongest},
        RequestCase{"ServerUrlEndingInQuestionMark", {.urlSuffix = "?"}, "", "", "disk full"}),
    testsupport::CaseName());

class DeliveryStatus : public Delivery, public testing::WithParamInterface<OutcomeCase> {};

TEST_P(DeliveryStatus, AnswerDecidesExitStatusAndAttempts) {
  const OutcomeCase& c = GetParam();
  NtfyStubServer server(c.script);
  ASSERT_TRUE(server.ready());
  const RunResult result = send(server, {.args = {"--verbose", "disk full"}});
  expectOutcome(result, c.status, c.line);
  const std::vector<RecordedRequest> requests = server.requests();
  ASSERT_EQ(requests.size(), c.requests);
  for (const RecordedRequest& request : requests) EXPECT_EQ(request.body, "disk full");
}

const Answer kRateLimited{.status = 429, .headers = {{"Retry-After", "0"}}};

INSTANTIATE_TEST_SUITE_P(
    Statuses, DeliveryStatus,
    testing::Values(
        OutcomeCase{"Ok", {{.status = 200}}, 0, "", 1}, OutcomeCase{"Created", {{.status = 201}}, 0, "", 1},
        OutcomeCase{"NoContent", {{.status = 204}}, 0, "", 1},
        OutcomeCase{"RateLimitedThenOk", {kRateLimited, {.status = 200}}, 0, "", 2},
        OutcomeCase{"RateLimitedThrice", {kRateLimited}, 4, kDeliveryFailed, 3},
        OutcomeCase{"Unauthorized", {{.status = 401}}, 3, kAuthenticationFailed, 1},
        OutcomeCase{
            "Forbidden", {{.status = 403, .body = "{\"error\":\"forbidden\"}"}}, 3, kAuthenticationFailed, 1},
        OutcomeCase{"NotFound", {{.status = 404}}, 3, kRejected, 1},
        OutcomeCase{"TooLarge", {{.status = 413}}, 3, kRejected, 1},
        OutcomeCase{"InternalError", {{.status = 500}, {.status = 200}}, 4, kDeliveryFailed, 1},
        OutcomeCase{"UnavailableIsNotRetried",
                    {{.status = 503, .headers = {{"Retry-After", "0"}}}, {.status = 200}},
                    4,
                    kDeliveryFailed,
                    1},
        // Only so much of an answer is read; a delivered notification stays delivered.
        OutcomeCase{"OkWithEndlessBody", {{.status = 200, .action = Action::kEndless}}, 0, "", 1}),
    testsupport::CaseName());

TEST_F(Delivery, AnswerEncodingsNeverDecideTheOutcome) {
  testsupport::HeaderFields encodings(6, {"Content-Encoding", "gzip"});
  NtfyStubServer server({{.status = 200, .headers = encodings, .body = "not compressed at all"}});
  ASSERT_TRUE(server.ready());
  expectOutcome(send(server, {.args = {"--verbose", "disk full"}}), 0, "");
  const auto requests = server.requests();
  ASSERT_EQ(requests.size(), 1u);
  EXPECT_EQ(requests[0].headerCount("Accept-Encoding"), 0);
}

struct WaitCase {
  const char* name;
  std::vector<Answer> script;
  std::vector<double> pauses;  // seconds between consecutive requests, roughly
};

class DeliveryWait : public Delivery, public testing::WithParamInterface<WaitCase> {};

TEST_P(DeliveryWait, WaitsBetweenAttemptsAsTheServerAsks) {
  const WaitCase& c = GetParam();
  NtfyStubServer server(c.script);
  ASSERT_TRUE(server.ready());
  const RunResult result = send(server);
  EXPECT_EQ(result.status, 0) << result.err;
  const std::vector<RecordedRequest> requests = server.requests();
  ASSERT_EQ(requests.size(), c.pauses.size() + 1);
  const double late = 0.9 + testsupport::timeToFirstRequest(result, requests[0]);
  for (std::size_t i = 0; i < c.pauses.size(); ++i) {
    const double pause = requests[i + 1].at - requests[i].at;
    // Never early; late only by what a request takes on the machine as it is.
    EXPECT_GE(pause, c.pauses[i] - 0.05) << "before attempt " << i + 2;
    EXPECT_LE(pause, c.pauses[i] + late) << "before attempt " << i + 2;
  }
}

Answer rateLimited(const std::string& retryAfter) {
  return retryAfter.empty() ? Answer{.status = 429}
                            : Answer{.status = 429, .headers = {{"Retry-After", retryAfter}}};
}

INSTANTIATE_TEST_SUITE_P(
    Waits, DeliveryWait,
    testing::Values(WaitCase{"RetryAfterZero", {rateLimited("0"), {.status = 200}}, {0.0}},
                    WaitCase{"RetryAfterTwoSeconds", {rateLimited("2"), {.status = 200}}, {2.0}},
                    WaitCase{"RetryAfterGarbageBacksOff", {rateLimited("soon"), {.status = 200}}, {0.25}},
                    WaitCase{"NoRetryAfterBacksOffGrowing",
                             {rateLimited(""), rateLimited(""), {.status = 200}},
                             {0.25, 0.5}}),
    testsupport::CaseName());

struct FaultCase {
  const char* name;
  Answer answer;
  CertificateKind certificate;
  std::size_t requests;
};

class DeliveryFault : public Delivery, public testing::WithParamInterface<FaultCase> {};

// At once: one attempt, no wait, and over before any time limit of the
// client's could have ended it (the trace tells the first two).
TEST_P(DeliveryFault, FailsAtOnceWithoutSendingAgain) {
  const FaultCase& c = GetParam();
  NtfyStubServer server({c.answer, {.status = 200}}, c.certificate);
  ASSERT_TRUE(server.ready());
  const RunResult result = send(server, {.env = {{"PELKOR_DEBUG", "1"}}});
  const testsupport::TracedTiming timing = testsupport::tracedTiming(result.err);
  EXPECT_EQ(result.status, 4);
  EXPECT_EQ(result.out, "");
  EXPECT_EQ(timing.untracedErr, kDeliveryFailed);
  EXPECT_EQ(timing.attempts, 1) << result.err;
  EXPECT_TRUE(timing.waitsMs.empty()) << result.err;
  EXPECT_LT(result.elapsed, testsupport::kRequestLimit);
  EXPECT_EQ(server.requests().size(), c.requests);
}

// A peer that fails verification gets no request at all: no token, no message.
INSTANTIATE_TEST_SUITE_P(
    Faults, DeliveryFault,
    testing::Values(
        FaultCase{"ConnectionDropped", {.action = Action::kCloseBeforeHeaders}, CertificateKind::kTrusted, 1},
        FaultCase{"UntrustedCertificate", {}, CertificateKind::kUntrusted, 0},
        FaultCase{"ExpiredCertificate", {}, CertificateKind::kExpired, 0},
        FaultCase{"CertificateForAnotherHost", {}, CertificateKind::kWrongHost, 0}),
    testsupport::CaseName());

TEST_F(Delivery, UntrustedServerSeesTheHandshakeFailNotARequest) {
  NtfyStubServer server({{.status = 200}}, CertificateKind::kUntrusted);
  ASSERT_TRUE(server.ready());
  expectFailure(send(server), 4, kDeliveryFailed);
  EXPECT_TRUE(server.waitForHandshakeFailures(1, 5s));
  EXPECT_TRUE(server.requests().empty());
}

TEST_F(Delivery, RefusedConnectionFailsAtOnce) {
  const testsupport::LoopbackPort refusing(testsupport::LoopbackPort::Mode::kRefusing);
  ASSERT_NE(refusing.port(), 0);
  NtfyStubServer unused;
  const RunResult result =
      send(unused, {.serverUrl = "https://127.0.0.1:" + std::to_string(refusing.port())});
  expectFailure(result, 4, kDeliveryFailed);
  EXPECT_LT(result.elapsed, 3s);
  EXPECT_TRUE(unused.requests().empty());
}

// The one slow case: the client's own limit of 10 s per request must end it.
TEST_F(Delivery, ServerThatNeverAnswersFailsAfterTheRequestLimit) {
  NtfyStubServer server({{.action = Action::kHang}});
  ASSERT_TRUE(server.ready());
  const RunResult result = send(server);
  expectFailure(result, 4, kDeliveryFailed);
  EXPECT_GE(result.elapsed, 9500ms);
  const std::vector<RecordedRequest> requests = server.requests();
  ASSERT_EQ(requests.size(), 1u);
  EXPECT_LE(std::chrono::duration<double>(result.elapsed).count(),
            12.0 + testsupport::timeToFirstRequest(result, requests[0]));
}

// Following a redirect must not turn the notification into a GET without its
// body and call that a success.
TEST_F(Delivery, RedirectToAnotherPathNeverEndsAsDeliveredWithoutThePost) {
  NtfyStubServer server({{.status = 302, .headers = {{"Location", "/moved"}}}, {.status = 200}});
  ASSERT_TRUE(server.ready());
  const RunResult result = send(server);
  const std::vector<RecordedRequest> requests = server.requests();
  ASSERT_GE(requests.size(), 1u);
  if (result.status == 0) {
    ASSERT_EQ(requests.size(), 2u);
    EXPECT_EQ(requests[1].method, "POST");
    EXPECT_EQ(requests[1].target, "/moved");
    EXPECT_EQ(requests[1].body, "disk full");
  } else {
    expectFailure(result, 3, kRejected);
    EXPECT_EQ(requests.size(), 1u);
  }
}

// Nor may it carry the token to another host.  The other host listens on
// another port: where a send's Landlock ABI is 4 or later the sandbox refuses
// that connection and the send ends as a refusal; below, the redirect is
// followed without the token.  The ABI is the one a traced send names: the
// kernel's as the program sees it (an emulator may offer none), never more.
TEST_F(Delivery, RedirectToAnotherHostNeverCarriesTheToken) {
  int abi = 0;
  {
    NtfyStubServer traced;
    ASSERT_TRUE(traced.ready());
    const std::string err = send(traced, {.env = {{"PELKOR_DEBUG", "1"}}}).err;
    const std::string named = "pelkor: debug: sandbox: landlock ABI ";
    if (const std::size_t at = err.find(named); at != std::string::npos)
      abi = std::stoi(err.substr(at + named.size()));
    ASSERT_LE(abi, testsupport::landlockAbi()) << err;
  }
  NtfyStubServer elsewhere;
  ASSERT_TRUE(elsewhere.ready());
  const std::string location = "https://localhost:" + std::to_string(elsewhere.port()) + "/" + kTopic;
  NtfyStubServer server({{.status = 302, .headers = {{"Location", location}}}});
  ASSERT_TRUE(server.ready());
  const RunResult result = send(server);
  EXPECT_EQ(server.requests().size(), 1u);
  const std::vector<RecordedRequest> forwarded = elsewhere.requests();
  for (const RecordedRequest& request : forwarded) {
    EXPECT_EQ(request.head.find(kToken), std::string::npos) << request.head;
  }
  if (abi >= 4) {
    expectFailure(result, 3, kRejected);
    EXPECT_TRUE(forwarded.empty());
  } else {
    EXPECT_EQ(result.status, 0) << result.err;
    ASSERT_EQ(forwarded.size(), 1u);
    EXPECT_EQ(forwarded[0].method, "POST");
    EXPECT_EQ(forwarded[0].body, "disk full");
  }
}

struct InjectionCase {
  const char* name;
  std::vector<std::string> args;
  std::string token;
};

class DeliveryInjection : public Delivery, public testing::WithParamInterface<InjectionCase> {};

// A line break inside a field value must never start a field of its own.
TEST_P(DeliveryInjection, LineBreakInFieldValueNeverSplitsTheRequest) {
  const InjectionCase& c = GetParam();
  NtfyStubServer server;
  ASSERT_TRUE(server.ready());
  const RunResult result = send(server, {.args = c.args, .token = c.token});
  expectFailure(result, 4, kDeliveryFailed);
  for (const RecordedRequest& request : server.requests()) {
    EXPECT_EQ(request.headerCount("X-Injected"), 0) << request.head;
    EXPECT_EQ(request.head.find("X-Injected"), std::string::npos) << request.head;
  }
}

INSTANTIATE_TEST_SUITE_P(
    Injections, DeliveryInjection,
    testing::Values(InjectionCase{"TitleCrLf", {"--title", "backup\r\nX-Injected: yes", "disk full"}, kToken},
                    InjectionCase{"TitleLf", {"--title", "backup\nX-Injected: yes", "disk full"}, kToken},
                    InjectionCase{"TokenCrLf", {"disk full"}, kToken + "\r\nX-Injected: yes"},
                    InjectionCase{"TokenLf", {"disk full"}, kToken + "\nX-Injected: yes"},
                    InjectionCase{"TokenCr", {"disk full"}, kToken + "\rX-Injected: yes"}),
    testsupport::CaseName());

// --- The server URL: an international name ----------------------------------

const std::string kAsciiName = "xn--bcher-kva.test";

struct NameCase {
  const char* name;
  std::string host;                           // as configured
  std::map<std::string, std::string> locale;  // the locale variables of the run
};

class InternationalName : public Delivery, public testing::WithParamInterface<NameCase> {
 protected:
  // The name resolves only inside the run's own mount namespace, whose
  // /etc/hosts is a file of the test's.
  std::vector<std::string> withPrivateHosts() const {
    const std::string hosts = home_.write("hosts", "127.0.0.1 " + kAsciiName + "\n", 0644);
    return {"/usr/bin/unshare",
            "--mount",
            "--",
            "/bin/sh",
            "-c",
            "mount --bind \"$0\" /etc/hosts && exec \"$@\"",
            hosts};
  }
};

// The request goes to the ASCII form of the name, is checked against a
// certificate for that form, and names it in Host, whatever the locale.
TEST_P(InternationalName, IsDeliveredUnderItsAsciiForm) {
  const NameCase& c = GetParam();
  if (!testsupport::privateMountsWork()) {
    GTEST_SKIP() << "needs a private mount namespace (root): unshare --mount failed";
  }
  NtfyStubServer server;
  ASSERT_TRUE(server.ready());
  Invocation invocation{.args = {"--verbose", "disk full"}};
  invocation.serverUrl = "https://" + c.host + ":" + std::to_string(server.port());
  invocation.launcher = withPrivateHosts();
  invocation.env = c.locale;

  const RunResult result = send(server, invocation);

  EXPECT_EQ(result.status, 0) << result.err;
  EXPECT_EQ(result.out, "notification sent\n");
  EXPECT_EQ(result.err, "");
  const auto requests = server.requests();
  ASSERT_EQ(requests.size(), 1u);
  EXPECT_EQ(requests[0].header("Host"), kAsciiName + ":" + std::to_string(server.port()));
  EXPECT_EQ(requests[0].target, "/" + testsupport::kTopic);
}

const std::map<std::string, std::string> kNoLocale{};
const std::map<std::string, std::string> kUtf8Locale{{"LANG", "C.UTF-8"}, {"LC_ALL", "C.UTF-8"}};

INSTANTIATE_TEST_SUITE_P(Names, InternationalName,
                         testing::Values(NameCase{"UnicodeInTheCLocale", "b\u00fccher.test", kNoLocale},
                                         NameCase{"UnicodeInAUtf8Locale", "b\u00fccher.test", kUtf8Locale},
                                         NameCase{"UpperCaseInTheCLocale", "B\u00dcCHER.test", kNoLocale},
                                         NameCase{"PercentEscapedInTheCLocale", "b%C3%BCcher.test",
                                                  kNoLocale},
                                         NameCase{"AlreadyAscii", kAsciiName, kUtf8Locale}),
                         testsupport::CaseName());

// --- The server URL: ports no connection can use ----------------------------

const std::string kInvalidUrl = "pelkor: ntfy server URL is invalid\n";

struct PortCase {
  const char* name;
  long offset;  // added to the server's own port; -1 for the text alone
  const char* port;
};

class ImpossiblePort : public Delivery, public testing::WithParamInterface<PortCase> {};

// A configuration mistake, refused before any connection: a port that wraps
// round to the server's own must not reach it either.
TEST_P(ImpossiblePort, IsAnInvalidUrl) {
  const PortCase& c = GetParam();
  NtfyStubServer server;
  ASSERT_TRUE(server.ready());
  const std::string port = c.offset < 0 ? c.port : std::to_string(server.port() + c.offset);
  Invocation invocation;
  invocation.serverUrl = "https://127.0.0.1:" + port;

  const RunResult result = send(server, invocation);

  expectFailure(result, 2, kInvalidUrl);
  EXPECT_TRUE(server.requests().empty());
  EXPECT_EQ(server.handshakeFailures(), 0);
}

INSTANTIATE_TEST_SUITE_P(Ports, ImpossiblePort,
                         testing::Values(PortCase{"Zero", -1, "0"}, PortCase{"Zeros", -1, "00000"},
                                         PortCase{"JustAboveTheRange", -1, "65536"},
                                         PortCase{"FiveNines", -1, "99999"},
                                         PortCase{"ServersPortPlus65536", 65536, ""}),
                         testsupport::CaseName());

}  // namespace
