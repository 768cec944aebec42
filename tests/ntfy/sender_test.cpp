// The sender's attempts, waits and outcomes, through a scripted client, a
// fixed clock and a recording wait: no network and no real waiting.
#include "ntfy/sender.h"

#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

#include "ntfy/fake_http_client.h"
#include "support/case_name.h"

namespace {

using namespace std::chrono;
using namespace std::chrono_literals;
using base::ErrorKind;
using testsupport::answer;
using testsupport::failure;
using testsupport::FakeHttpClient;

const system_clock::time_point kNow = sys_days{2025y / March / 14} + 12h;

const transport::Request kRequest{.url = "https://ntfy.example.com/backups",
                                  .target = "",
                                  .bearerToken = "tk_secret",
                                  .headers = {{"X-Title", "nas: backup"}},
                                  .body = "disk full"};

// The outcome in words, so that a table can say what it expects.
std::string outcome(const base::Status& delivered) {
  if (delivered) return "delivered";
  const base::Error& error = delivered.error();
  switch (error.kind) {
    case ErrorKind::kAuthentication:
      return "authentication: " + error.message;
    case ErrorKind::kRejected:
      return "rejection: " + error.message;
    case ErrorKind::kServerFailure:
      return "server: " + error.message;
    case ErrorKind::kRateLimited:
      return "rate limit: " + error.message;
    case ErrorKind::kNetwork:
      return "network: " + error.message;
    default:
      return "other: " + error.message;
  }
}

// One scripted answer for each request the sender should make.
using Script = std::vector<base::Result<transport::Response>>;

struct Harness {
  explicit Harness(Script script) : Harness(std::make_unique<FakeHttpClient>(std::move(script))) {}
  explicit Harness(std::unique_ptr<FakeHttpClient> owned)
      : client(owned.get()),
        sender(
            std::move(owned),
            [this](base::Deadline deadline, nanoseconds wait) -> base::Status {
              waits.push_back(wait);
              return sleepResult ? sleepResult(deadline, wait) : base::Status();
            },
            [] { return kNow; }) {}

  FakeHttpClient* client;  // owned by the sender
  std::vector<nanoseconds> waits;
  ntfy::SleepFunction sleepResult;
  ntfy::Sender sender;
};

struct AttemptCase {
  std::string name;
  std::vector<base::Result<transport::Response>> script;  // one answer per expected request
  std::string outcome;
  std::vector<nanoseconds> waits;
};

class DeliverAttemptsTest : public testing::TestWithParam<AttemptCase> {};

TEST_P(DeliverAttemptsTest, SendsWaitsAndJudges) {
  const AttemptCase& c = GetParam();
  Harness harness(c.script);
  EXPECT_EQ(outcome(harness.sender.deliver(base::Deadline(), kRequest)), c.outcome);
  EXPECT_EQ(harness.client->requests.size(), c.script.size());
  EXPECT_EQ(harness.waits, c.waits);
}

INSTANTIATE_TEST_SUITE_P(
    Cases, DeliverAttemptsTest,
    testing::Values(AttemptCase{"rate_limited_then_ok", {answer(429, "2"), answer(200)}, "delivered", {2s}},
                    AttemptCase{"retry_after_zero", {answer(429, "0"), answer(200)}, "delivered", {0s}},
                    AttemptCase{"backoff_without_retry_after",
                                {answer(429), answer(429), answer(200)},
                                "delivered",
                                {250ms, 500ms}},
                    AttemptCase{"date_measured_against_clock",
                                {answer(429, "Fri, 14 Mar 2025 12:00:03 GMT"), answer(200)},
                                "delivered",
                                {3s}},
                    // The third 429's Retry-After is never read and nothing waits after it.
                    AttemptCase{"rate_limited_three_times",
                                {answer(429, "1"), answer(429), answer(429, "3")},
                                "rate limit: ntfy rate limit exceeded",
                                {1s, 500ms}},
                    AttemptCase{"unavailable_with_retry_after_not_retried",
                                {answer(503, "1")},
                                "server: ntfy server failed with status 503",
                                {}},
                    AttemptCase{"rejected_after_rate_limit",
                                {answer(429, "1"), answer(404)},
                                "rejection: ntfy rejected the notification with status 404",
                                {1s}},
                    // The cause may name hosts or TLS details: the text hides it.
                    AttemptCase{
                        "transport_failure_after_rate_limit",
                        {answer(429), failure(ErrorKind::kNetwork, "ntfy request: connection reset by peer")},
                        "network: ntfy network request failed",
                        {250ms}},
                    AttemptCase{"any_other_client_failure_is_a_network_failure",
                                {failure(ErrorKind::kSystem,
                                         "load libcurl: tls: certificate signed by unknown authority")},
                                "network: ntfy network request failed",
                                {}}),
    testsupport::CaseName());

// One answer that is not 429 ends the delivery after one request and no wait;
// its status alone decides the outcome, and so the run's exit status.
struct StatusCase {
  std::string name;
  std::int64_t status;
  std::string outcome;
};

class DeliverStatusTest : public testing::TestWithParam<StatusCase> {};

TEST_P(DeliverStatusTest, OneAnswerDecides) {
  const StatusCase& c = GetParam();
  Harness harness({answer(c.status)});
  EXPECT_EQ(outcome(harness.sender.deliver(base::Deadline(), kRequest)), c.outcome);
  EXPECT_EQ(harness.client->requests.size(), 1u);
  EXPECT_TRUE(harness.waits.empty());
}

INSTANTIATE_TEST_SUITE_P(
    Statuses, DeliverStatusTest,
    testing::Values(
        StatusCase{"ok_200", 200, "delivered"}, StatusCase{"created_201", 201, "delivered"},
        StatusCase{"no_content_204", 204, "delivered"},
        StatusCase{"unauthorized", 401, "authentication: ntfy authentication failed with status 401"},
        StatusCase{"forbidden", 403, "authentication: ntfy authentication failed with status 403"},
        StatusCase{"bad_request", 400, "rejection: ntfy rejected the notification with status 400"},
        StatusCase{"payment_required", 402, "rejection: ntfy rejected the notification with status 402"},
        StatusCase{"not_found", 404, "rejection: ntfy rejected the notification with status 404"},
        StatusCase{"too_large", 413, "rejection: ntfy rejected the notification with status 413"},
        StatusCase{"informational_handed_back", 101,
                   "rejection: ntfy rejected the notification with status 101"},
        StatusCase{"redirect_handed_back", 302, "rejection: ntfy rejected the notification with status 302"},
        StatusCase{"permanent_redirect_handed_back", 308,
                   "rejection: ntfy rejected the notification with status 308"},
        StatusCase{"server_error", 500, "server: ntfy server failed with status 500"},
        StatusCase{"unavailable", 503, "server: ntfy server failed with status 503"},
        StatusCase{"highest_server_error", 599, "server: ntfy server failed with status 599"}),
    testsupport::CaseName());

TEST(Deliver, RunningOutOfTimeInTheClientComesBackUnchanged) {
  for (const std::string& text :
       {std::string("deadline exceeded"), std::string("ntfy request timed out: deadline exceeded")}) {
    Harness harness({failure(ErrorKind::kTimedOut, text)});
    const base::Status delivered = harness.sender.deliver(base::Deadline(), kRequest);
    ASSERT_FALSE(delivered.has_value());
    EXPECT_EQ(delivered.error(), (base::Error{.kind = ErrorKind::kTimedOut, .message = text}));
  }
}

TEST(Deliver, EveryRequestAndWaitGetsTheCallersDeadline) {
  const base::Deadline deadline = base::Deadline::after(20s);
  Harness harness({answer(429, "1"), answer(200)});
  std::vector<base::Clock::time_point> waitDeadlines;
  harness.sleepResult = [&](base::Deadline given, nanoseconds) {
    waitDeadlines.push_back(given.at());
    return base::Status();
  };
  EXPECT_TRUE(harness.sender.deliver(deadline, kRequest).has_value());
  ASSERT_EQ(harness.client->deadlines.size(), 2u);
  for (const base::Deadline& given : harness.client->deadlines) EXPECT_EQ(given.at(), deadline.at());
  EXPECT_EQ(waitDeadlines, std::vector<base::Clock::time_point>{deadline.at()});
}

TEST(Deliver, DeadlineDuringAWaitEndsTheDelivery) {
  Harness harness({answer(429, "5")});
  harness.sleepResult = [](base::Deadline, nanoseconds) -> base::Status {
    return base::fail(base::deadlineExceeded());
  };
  const base::Status delivered = harness.sender.deliver(base::Deadline::after(1s), kRequest);
  ASSERT_FALSE(delivered.has_value());
  EXPECT_EQ(delivered.error(), base::deadlineExceeded());
  EXPECT_EQ(harness.client->requests.size(), 1u);
}

// The trace tells each attempt, the server's answer as the sender judged it,
// the Retry-After it read and the wait it chose, and the text that the
// caller's error hides.
TEST(SenderTrace, TellsEachAttemptAndItsOutcome) {
  const struct {
    const char* name;
    std::vector<base::Result<transport::Response>> script;
    std::vector<std::string> lines;
    std::string outcome;
  } cases[] = {
      {"RetryAfterThenDelivered",
       {answer(429, "2"), answer(429), answer(200)},
       {"attempt 1 of 3", "rate limited (Retry-After 2): waiting 2000 ms", "attempt 2 of 3",
        "rate limited (no Retry-After): waiting 500 ms", "attempt 3 of 3"},
       "delivered"},
      {"RateLimitedToTheEnd",
       {answer(429, "0"), answer(429, "0"), answer(429, "7")},
       {"attempt 1 of 3", "rate limited (Retry-After 0): waiting 0 ms", "attempt 2 of 3",
        "rate limited (Retry-After 0): waiting 0 ms", "attempt 3 of 3",
        "rate limited on the last attempt (Retry-After 7)"},
       "rate limit: ntfy rate limit exceeded"},
      {"Refused",
       {answer(403)},
       {"attempt 1 of 3", "attempt 1: ntfy authentication failed with status 403"},
       "authentication: ntfy authentication failed with status 403"},
      {"NoAnswer",
       {failure(ErrorKind::kNetwork, "ntfy request: could not resolve host: ntfy.example.com")},
       {"attempt 1 of 3", "attempt 1: ntfy request: could not resolve host: ntfy.example.com"},
       "network: ntfy network request failed"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    std::vector<std::string> lines;
    const ntfy::Sender sender(
        std::make_unique<FakeHttpClient>(c.script),
        [](base::Deadline, nanoseconds) { return base::Status(); }, [] { return kNow; },
        base::Trace([&](std::string_view line) { lines.emplace_back(line); }));
    EXPECT_EQ(outcome(sender.deliver(base::Deadline::after(20s), kRequest)), c.outcome);
    EXPECT_EQ(lines, c.lines);
  }
}

}  // namespace
