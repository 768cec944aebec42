// The real binary against faults the plain delivery tests leave out: answers
// cut short, trickled or endless, redirect loops and downgrades, absurd
// Retry-After values, a standard input that cannot be read, configuration
// paths that cannot be opened, and closed output streams.  Every run must end
// in time with its documented status, at most one line, and no token shown.
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <climits>
#include <cmath>
#include <cstring>
#include <functional>
#include <vector>

#include "e2e/delivery_fixture.h"
#include "support/case_name.h"
#include "support/loopback_port.h"
#include "support/process.h"

namespace {

using testsupport::Action;
using testsupport::Answer;
using testsupport::DeliveryFixture;
using testsupport::Input;
using testsupport::kAuthenticationFailed;
using testsupport::kDeliveryFailed;
using testsupport::kRejected;
using testsupport::kTopic;
using testsupport::NtfyStubServer;
using testsupport::OutcomeCase;
using testsupport::RecordedRequest;
using testsupport::RunResult;
using testsupport::TempDir;
using testsupport::TokenIn;
using namespace std::chrono_literals;

const std::string kNotRegular = "pelkor: pelkor config must be a regular file\n";

// The system's text for an error number as the program shows it: lower case first.
std::string systemText(int code) {
  std::string text = std::strerror(code);
  if (!text.empty() && text[0] >= 'A' && text[0] <= 'Z') text[0] = static_cast<char>(text[0] - 'A' + 'a');
  return text;
}

class Faults : public DeliveryFixture {
 protected:
  // Longer than any run below may take, so that a hang shows as a timeout.
  Faults() : DeliveryFixture(TokenIn::kFile, 25s) {}
};

// --- answers cut short, trickled or endless: the status line decides ---

class DamagedAnswer : public Faults, public testing::WithParamInterface<OutcomeCase> {};

TEST_P(DamagedAnswer, StatusDecidesAndTheRunEndsPromptly) {
  const OutcomeCase& c = GetParam();
  NtfyStubServer server(c.script);
  ASSERT_TRUE(server.ready());
  const RunResult result = send(server, {.args = {"--verbose", "disk full"}});
  expectOutcome(result, c.status, c.line);
  EXPECT_LT(result.elapsed, 6s);
  EXPECT_EQ(server.requests().size(), c.requests);
}

Answer cutAfterHeaders(int status) {
  return {.status = status, .headers = {{"Retry-After", "0"}}, .action = Action::kCloseAfterHeaders};
}

Answer endless(int status) {
  return {.status = status, .headers = {{"Retry-After", "0"}}, .action = Action::kEndless};
}

INSTANTIATE_TEST_SUITE_P(
    Answers, DamagedAnswer,
    testing::Values(
        OutcomeCase{"CutAfterHeadersOk", {cutAfterHeaders(200)}, 0, "", 1},
        OutcomeCase{"CutAfterHeadersNotFound", {cutAfterHeaders(404)}, 3, kRejected, 1},
        OutcomeCase{"CutAfterHeadersUnauthorized", {cutAfterHeaders(401)}, 3, kAuthenticationFailed, 1},
        OutcomeCase{"CutAfterHeadersRateLimitedThenOk", {cutAfterHeaders(429), {.status = 200}}, 0, "", 2},
        OutcomeCase{"CutAfterHeadersRateLimitedThrice", {cutAfterHeaders(429)}, 4, kDeliveryFailed, 3},
        // About 40 bytes, 25 ms apart: a second or so, well inside the limits.
        OutcomeCase{"TrickledOk", {{.status = 200, .action = Action::kSlow, .interval = 25ms}}, 0, "", 1},
        OutcomeCase{"EndlessNotFound", {endless(404)}, 3, kRejected, 1},
        OutcomeCase{"EndlessForbidden", {endless(403)}, 3, kAuthenticationFailed, 1},
        OutcomeCase{"EndlessServerError", {endless(500)}, 4, kDeliveryFailed, 1},
        OutcomeCase{"EndlessRateLimitedThenOk", {endless(429), {.status = 200}}, 0, "", 2},
        OutcomeCase{"EndlessRateLimitedThrice", {endless(429)}, 4, kDeliveryFailed, 3}),
    testsupport::CaseName());

// The one slow case: a status line that trickles in slower than the 10 s
// request limit allows is never taken, and nothing is sent again.
TEST_F(Faults, AnswerHeadTooSlowForTheRequestLimitFails) {
  NtfyStubServer server({{.status = 200, .action = Action::kSlow, .interval = 500ms}});
  ASSERT_TRUE(server.ready());
  const RunResult result = send(server, {.args = {"--verbose", "disk full"}});
  expectFailure(result, 4, kDeliveryFailed);
  EXPECT_GE(result.elapsed, 9500ms);
  const std::vector<RecordedRequest> requests = server.requests();
  ASSERT_EQ(requests.size(), 1u);
  EXPECT_LE(std::chrono::duration<double>(result.elapsed).count(),
            12.0 + testsupport::timeToFirstRequest(result, requests[0]));
}

// --- redirects ---

// The client gives up after ten redirects; the answer it ends on is a
// redirect it did not follow, which is never a delivery.
TEST_F(Faults, RedirectLoopEndsAfterTenWithoutSuccess) {
  NtfyStubServer server({{.status = 302, .headers = {{"Location", "/" + kTopic}}}});
  ASSERT_TRUE(server.ready());
  const RunResult result = send(server, {.args = {"--verbose", "disk full"}});
  expectFailure(result, 4, kDeliveryFailed);
  EXPECT_LT(result.elapsed, 5s);
  const std::vector<RecordedRequest> requests = server.requests();
  EXPECT_EQ(requests.size(), 11u);
  for (const RecordedRequest& request : requests) {
    EXPECT_EQ(request.method, "POST");
    EXPECT_EQ(request.body, "disk full");
  }
}

TEST_F(Faults, RedirectToPlainHttpIsNeverFollowed) {
  // Listening, so that an attempt to follow the redirect would show.
  const testsupport::LoopbackPort plain(testsupport::LoopbackPort::Mode::kListening);
  ASSERT_NE(plain.port(), 0);
  const std::string location = "http://127.0.0.1:" + std::to_string(plain.port()) + "/" + kTopic;
  NtfyStubServer server({{.status = 307, .headers = {{"Location", location}}}});
  ASSERT_TRUE(server.ready());
  const RunResult result = send(server, {.args = {"--verbose", "disk full"}});
  expectFailure(result, 4, kDeliveryFailed);
  EXPECT_FALSE(plain.connectionPending());
  EXPECT_EQ(server.requests().size(), 1u);
}

// --- absurd Retry-After values: every wait stays within 5 s ---

struct RetryAfterCase {
  const char* name;
  std::string value;
  double pause;  // seconds between the two requests, roughly: the wait the run chooses
};

class AbsurdRetryAfter : public Faults, public testing::WithParamInterface<RetryAfterCase> {};

TEST_P(AbsurdRetryAfter, WaitIsCappedOrFallsBackToBackoff) {
  const RetryAfterCase& c = GetParam();
  NtfyStubServer server({{.status = 429, .headers = {{"Retry-After", c.value}}}, {.status = 200}});
  ASSERT_TRUE(server.ready());
  const RunResult result = send(server, {.env = {{"PELKOR_DEBUG", "1"}}});
  EXPECT_EQ(result.status, 0) << result.err;
  // The wait the run chose, as its trace tells it, and nothing said besides.
  const testsupport::TracedTiming timing = testsupport::tracedTiming(result.err);
  EXPECT_EQ(timing.untracedErr, "");
  EXPECT_EQ(timing.attempts, 2) << result.err;
  EXPECT_EQ(timing.waitsMs, std::vector<long>{std::lround(c.pause * 1000)}) << result.err;
  // Over within the run's own deadline, so not cut short by it.
  EXPECT_LT(result.elapsed, 20s);
  const std::vector<RecordedRequest> requests = server.requests();
  ASSERT_EQ(requests.size(), 2u);
  const double pause = requests[1].at - requests[0].at;
  const double late = 0.9 + testsupport::timeToFirstRequest(result, requests[0]);
  EXPECT_GE(pause, c.pause - 0.05);
  EXPECT_LE(pause, c.pause + late);
}

INSTANTIATE_TEST_SUITE_P(
    Values, AbsurdRetryAfter,
    testing::Values(RetryAfterCase{"LargestInt64", "9223372036854775807", 5.0},
                    RetryAfterCase{"OnePastLargestInt64", "9223372036854775808", 0.25},
                    RetryAfterCase{"MoreDigitsThanInt64", "123456789012345678901234567890", 0.25},
                    RetryAfterCase{"MinusOne", "-1", 0.25},
                    RetryAfterCase{"SmallestInt64", "-9223372036854775808", 0.25},
                    RetryAfterCase{"DateFarInTheFuture", "Fri, 31 Dec 9999 23:59:59 GMT", 5.0},
                    RetryAfterCase{"EmptyValue", "", 0.25}),
    testsupport::CaseName());

// --- standard input that fails on read ---

TEST_F(Faults, UnreadableStandardInputIsAnInputFailure) {
  NtfyStubServer server;
  ASSERT_TRUE(server.ready());
  const RunResult result = send(server, {.args = {}, .input = Input::kDirectory});
  expectFailure(result, 2, "pelkor: read standard input: " + systemText(EISDIR) + "\n");
  EXPECT_TRUE(server.requests().empty());
}

// --- configuration paths that cannot be opened or are no regular file ---

struct ConfigPathCase {
  const char* name;
  // Prepares the path below the directory; returns it.
  std::function<std::string(const TempDir&)> prepare;
  int openError;  // 0: the file opens and is refused as no regular file
};

class BadConfigPath : public Faults, public testing::WithParamInterface<ConfigPathCase> {};

TEST_P(BadConfigPath, RefusedWithOneLineBeforeAnythingIsSent) {
  const ConfigPathCase& c = GetParam();
  if (c.openError == EACCES && testsupport::rerunAsUnprivilegedUser()) return;
  TempDir dir;
  const std::string path = c.prepare(dir);
  NtfyStubServer server;
  ASSERT_TRUE(server.ready());
  const RunResult result = send(server, {.configPath = path});
  expectFailure(result, 2,
                c.openError == 0
                    ? kNotRegular
                    : "pelkor: open pelkor config: open " + path + ": " + systemText(c.openError) + "\n");
  EXPECT_LT(result.elapsed, 3s);
  EXPECT_TRUE(server.requests().empty());
}

INSTANTIATE_TEST_SUITE_P(
    Paths, BadConfigPath,
    testing::Values(ConfigPathCase{"BelowARegularFile",
                                   [](const TempDir& dir) {
                                     return dir.write("plain", "{}\n") + "/config.json";
                                   },
                                   ENOTDIR},
                    ConfigPathCase{"LongerThanPathMax",
                                   [](const TempDir& dir) {
                                     std::string path = dir.path();
                                     while (path.size() <= PATH_MAX) path += "/d";
                                     return path + "/config.json";
                                   },
                                   ENAMETOOLONG},
                    ConfigPathCase{"InAnInaccessibleDirectory",
                                   [](const TempDir& dir) {
                                     const std::string path = dir.write("locked/config.json", "{}\n");
                                     chmod((dir.path() + "/locked").c_str(), 0);
                                     return path;
                                   },
                                   EACCES},
                    ConfigPathCase{"Directory", [](const TempDir& dir) { return dir.path(); }, 0},
                    ConfigPathCase{"NullDevice", [](const TempDir&) { return std::string("/dev/null"); }, 0},
                    // Opening a named pipe must not wait for a writer that never comes.
                    ConfigPathCase{"NamedPipe",
                                   [](const TempDir& dir) {
                                     const std::string path = dir.path() + "/config.json";
                                     mkfifo(path.c_str(), 0600);
                                     return path;
                                   },
                                   0}),
    testsupport::CaseName());

// --- closed output streams ---

TEST_F(Faults, ClosedStandardOutputDoesNotTurnADeliveryIntoAFailure) {
  NtfyStubServer server;
  ASSERT_TRUE(server.ready());
  const RunResult result = send(server, {.args = {"--verbose", "disk full"}, .closeStdout = true});
  EXPECT_EQ(result.status, 0);
  EXPECT_EQ(result.err, "");
  EXPECT_EQ(server.requests().size(), 1u);
}

struct ClosedStderrCase {
  const char* name;
  std::vector<std::string> args;
  int answer;
  int status;
};

class ClosedStandardError : public Faults, public testing::WithParamInterface<ClosedStderrCase> {};

TEST_P(ClosedStandardError, StatusIsUnchanged) {
  const ClosedStderrCase& c = GetParam();
  NtfyStubServer server({Answer{.status = c.answer}});
  ASSERT_TRUE(server.ready());
  const RunResult result = send(server, {.args = c.args, .closeStderr = true});
  EXPECT_EQ(result.status, c.status);
  EXPECT_EQ(result.out, "");
}

INSTANTIATE_TEST_SUITE_P(Failures, ClosedStandardError,
                         testing::Values(ClosedStderrCase{"UnknownFlag", {"--colour", "disk full"}, 200, 2},
                                         ClosedStderrCase{"Rejected", {"disk full"}, 404, 3},
                                         ClosedStderrCase{"ServerError", {"disk full"}, 500, 4}),
                         testsupport::CaseName());

}  // namespace
