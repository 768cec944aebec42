// Publish's attempts, waits and outcomes, through a scripted client, a fixed
// clock and a recording wait: no network and no real waiting.
#include "ntfy/publisher.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "message/input.h"
#include "ntfy/fake_http_client.h"
#include "ntfy/sleep_context.h"

namespace {

using namespace std::chrono;
using namespace std::chrono_literals;
using ntfy::testing::answer;
using ntfy::testing::failure;
using ntfy::testing::FakeHttpClient;

// Noon on 14 March 2025, UTC. A Retry-After date of 12:00:03 GMT that day must therefore give a
// wait of three seconds.
const system_clock::time_point kNow = sys_days{2025y / March / 14} + 12h;

// Builds a fresh value on each call, so a test can alter its copy without touching the others.
config::Publisher settings() {
  config::Publisher settings;
  settings.ServerURL.scheme = "https";
  settings.ServerURL.host = "ntfy.example.com";
  settings.Topic = "backups";
  settings.Token = "tk_secret";
  return settings;
}

// Passes validation, so the tests that use it get as far as preparing a request.
const ntfy::Notification kNotification{"disk full", "nas: backup", "high"};

// The outcome in words, so that a table can say what it expects.
std::string outcome(const base::Error& err) {
  // A null error is how Publish reports success.
  if (!err) return "delivered";
  if (const auto* e = base::as<ntfy::AuthenticationError>(err))
    return "authentication " + std::to_string(e->StatusCode);
  if (const auto* e = base::as<ntfy::RejectionError>(err))
    return "rejection " + std::to_string(e->StatusCode);
  if (const auto* e = base::as<ntfy::ServerError>(err)) return "server " + std::to_string(e->StatusCode);
  if (base::as<ntfy::RateLimitError>(err)) return "rate limit";
  // The error's own text is fixed and hides the cause, so the cause is read through Unwrap. That
  // call must not return null here, because its result is dereferenced.
  if (base::as<ntfy::NetworkError>(err)) return "network: " + err->Unwrap()->Error();
  // An error of no known type still shows its text, which makes a failed comparison readable.
  return "other: " + err->Error();
}

// Wires a Publisher to the scripted client, the recording wait and the fixed clock. The wait
// callback captures this, so a Harness must stay where it was built: a copied or moved one would
// keep a callback pointing at the old object.
struct Harness {
  explicit Harness(std::vector<base::Result<ntfy::Response>> script)
      : client(std::make_shared<FakeHttpClient>(std::move(script))),
        publisher(
            client,
            [this](const base::Context& context, nanoseconds wait) {
              // Recorded before sleepResult runs, so a wait that ends in an error is still listed.
              waits.push_back(wait);
              // Without a sleepResult the wait succeeds at once and Publish carries on.
              return sleepResult ? sleepResult(context, wait) : nullptr;
            },
            [] { return kNow; }) {}

  // Declared before publisher because members are initialised in this order, and publisher's
  // constructor is handed the client.
  std::shared_ptr<FakeHttpClient> client;
  std::vector<nanoseconds> waits;
  // Optional; a test sets it after construction to decide how a wait ends.
  ntfy::SleepFunction sleepResult;
  ntfy::Publisher publisher;
};

// The script length doubles as the expected number of requests, and waits lists the pauses between
// them in order.
struct AttemptCase {
  std::string name;
  std::vector<base::Result<ntfy::Response>> script;  // one answer per expected request
  std::string outcome;
  std::vector<nanoseconds> waits;
};

class PublishAttemptsTest : public testing::TestWithParam<AttemptCase> {};

TEST_P(PublishAttemptsTest, SendsWaitsAndJudges) {
  const AttemptCase& c = GetParam();
  Harness harness(c.script);
  const base::Error err = harness.publisher.Publish(base::Context::background(), settings(), kNotification);
  EXPECT_EQ(outcome(err), c.outcome);
  // The fake client already reports a request beyond the script; this comparison also catches a
  // Publish that stops too early.
  EXPECT_EQ(harness.client->requests.size(), c.script.size());
  EXPECT_EQ(harness.waits, c.waits);
}

// Only 429 leads to another attempt, at most three in all; a 503 ends at once even with a
// Retry-After. Without that header the waits are 250ms, then 500ms. The step follows the attempt
// and not the number of backoffs used: in rate_limited_three_times the first wait is the header's
// 1s, and the second is still 500ms.
INSTANTIATE_TEST_SUITE_P(
    Cases, PublishAttemptsTest,
    testing::Values(
        AttemptCase{"ok_200", {answer(200)}, "delivered", {}},
        AttemptCase{"created_201", {answer(201)}, "delivered", {}},
        AttemptCase{"no_content_204", {answer(204)}, "delivered", {}},
        AttemptCase{"rate_limited_then_ok", {answer(429, "2"), answer(200)}, "delivered", {2s}},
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
                    "rate limit",
                    {1s, 500ms}},
        AttemptCase{"unauthorized", {answer(401)}, "authentication 401", {}},
        AttemptCase{"forbidden", {answer(403)}, "authentication 403", {}},
        AttemptCase{"payment_required", {answer(402)}, "rejection 402", {}},
        AttemptCase{"not_found", {answer(404)}, "rejection 404", {}},
        AttemptCase{"too_large", {answer(413)}, "rejection 413", {}},
        AttemptCase{"redirect_handed_back", {answer(302)}, "rejection 302", {}},
        AttemptCase{"server_error", {answer(500)}, "server 500", {}},
        AttemptCase{"unavailable_with_retry_after_not_retried", {answer(503, "1")}, "server 503", {}},
        AttemptCase{"rejected_after_rate_limit", {answer(429, "1"), answer(404)}, "rejection 404", {1s}},
        AttemptCase{"transport_failure_after_rate_limit",
                    {answer(429), failure(base::newError("connection reset by peer"))},
                    "network: connection reset by peer",
                    {250ms}}),
    [](const testing::TestParamInfo<AttemptCase>& info) { return info.param.name; });

// Cancellation and timeouts must not be wrapped as network errors, or callers could not tell them
// from a failed connection.
TEST(Publish, ContextErrorsFromTheClientComeBackUnchanged) {
  // A wrapped deadline error: Publish must recognise it through its cause, yet return the wrapper
  // and not the bare ErrDeadlineExceeded.
  const base::Error clientLimit = base::wrap("ntfy request timed out", base::ErrDeadlineExceeded);
  for (const base::Error& ended : {base::ErrCanceled, base::ErrDeadlineExceeded, clientLimit}) {
    Harness harness({failure(ended)});
    const base::Error err = harness.publisher.Publish(base::Context::background(), settings(), kNotification);
    EXPECT_EQ(err, ended) << ended->Error();
    EXPECT_EQ(base::as<ntfy::NetworkError>(err), nullptr);
  }
}

// The visible text stays general, while base::is can still find the cause in the chain.
TEST(Publish, NetworkErrorHidesItsCauseButKeepsItReachable) {
  const base::Error cause = base::newError("tls: certificate signed by unknown authority");
  Harness harness({failure(cause)});
  const base::Error err = harness.publisher.Publish(base::Context::background(), settings(), kNotification);
  ASSERT_NE(base::as<ntfy::NetworkError>(err), nullptr);
  EXPECT_EQ(err->Error(), "ntfy network request failed");
  EXPECT_TRUE(base::is(err, cause));
}

TEST(Publish, CancelDuringAWaitEndsWithTheCancellation) {
  auto [context, cancel] = base::withCancel(base::Context::background());
  Harness harness({answer(429, "5")});
  // Cancels first, then calls the real sleepContext, which thus starts with an ended context
  // instead of sitting out the five seconds.
  harness.sleepResult = [cancel = cancel](const base::Context& waitContext, nanoseconds wait) {
    cancel();
    return ntfy::sleepContext(waitContext, wait);
  };
  const base::Error err = harness.publisher.Publish(context, settings(), kNotification);
  EXPECT_EQ(err, base::ErrCanceled);
  // The 429 would normally allow a second attempt; the cancelled wait must prevent it.
  EXPECT_EQ(harness.client->requests.size(), 1u);
}

// Both the blank message and the cancelled context could end the call. Getting ErrEmpty shows that
// validation decides first.
TEST(Publish, RefusedNotificationSendsNothingEvenWithAnEndedContext) {
  auto [context, cancel] = base::withCancel(base::Context::background());
  cancel();
  // With an empty script, a single request is enough to fail the test.
  Harness harness({});
  const base::Error err = harness.publisher.Publish(context, settings(), {" \n", "nas", "high"});
  EXPECT_EQ(err, message::ErrEmpty);
  EXPECT_TRUE(harness.client->requests.empty());
  EXPECT_TRUE(harness.waits.empty());
}

// The request is refused while it is being prepared, but the caller sees the same error type as
// for a failed connection.
TEST(Publish, HeaderValueHttpForbidsIsANetworkErrorAndNeverSent) {
  config::Publisher injected = settings();
  // The CR LF would end the header line and start a second field if it were sent.
  injected.Token = "tk_secret\r\nX-Injected: 1";
  Harness harness({});
  const base::Error err = harness.publisher.Publish(base::Context::background(), injected, kNotification);
  ASSERT_NE(base::as<ntfy::NetworkError>(err), nullptr);
  EXPECT_TRUE(harness.client->requests.empty());
}

}  // namespace
