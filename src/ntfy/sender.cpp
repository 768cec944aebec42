#include "ntfy/sender.h"

#include <cstdint>
#include <string>

#include "ntfy/retry_delay.h"

namespace ntfy {
namespace {

// One first try and two more, and those only after a 429.
constexpr int kMaxAttempts = 3;
constexpr std::int64_t kTooManyRequests = 429;

// What ended attempt `attempt` (0-based): the error's own text, which the
// caller's error hides, or which deadline passed.
std::string attemptFailure(int attempt, const base::Error& failure, base::Deadline deadline) {
  std::string text = "attempt " + std::to_string(attempt + 1) + ": ";
  if (failure.kind == base::ErrorKind::kTimedOut && deadline.passed())
    return text + "the delivery deadline passed";
  return text + failure.message;
}

// The failure an answer's status stands for, when it is neither 2xx nor 429:
// 401 and 403 refuse the token, 5xx is the server's own failure, anything else
// (other 4xx, a 1xx or 3xx handed back) refuses the notification.  The kind
// decides the run's exit status.
base::Error classifyResponse(std::int64_t statusCode) {
  const std::string status = std::to_string(statusCode);
  if (statusCode == 401 || statusCode == 403) {
    return {.kind = base::ErrorKind::kAuthentication,
            .message = "ntfy authentication failed with status " + status};
  }
  if (statusCode >= 500) {
    return {.kind = base::ErrorKind::kServerFailure, .message = "ntfy server failed with status " + status};
  }
  return {.kind = base::ErrorKind::kRejected,
          .message = "ntfy rejected the notification with status " + status};
}

std::string retryAfterText(std::string_view value) {
  return value.empty() ? std::string("no Retry-After") : "Retry-After " + std::string(value);
}

}  // namespace

Sender::Sender(std::unique_ptr<transport::HttpClient> client, SleepFunction sleep, NowFunction now,
               base::Trace trace)
    : client_(std::move(client)), sleep_(std::move(sleep)), now_(std::move(now)), trace_(std::move(trace)) {}

base::Status Sender::deliver(base::Deadline deadline, const transport::Request& request) const {
  for (int attempt = 0;; ++attempt) {
    trace_([&] { return "attempt " + std::to_string(attempt + 1) + " of " + std::to_string(kMaxAttempts); });
    const auto response = client_->send(deadline, request);
    if (!response) {
      trace_([&] { return attemptFailure(attempt, response.error(), deadline); });
      // Running out of time is not a network fault.
      if (response.error().kind == base::ErrorKind::kTimedOut) return base::fail(response.error());
      return base::fail(base::ErrorKind::kNetwork, "ntfy network request failed");
    }
    const std::int64_t status = response->statusCode;
    if (status >= 200 && status <= 299) return {};
    if (status != kTooManyRequests) {
      base::Error refusal = classifyResponse(status);
      trace_([&] { return "attempt " + std::to_string(attempt + 1) + ": " + refusal.message; });
      return base::fail(std::move(refusal));
    }
    if (attempt + 1 == kMaxAttempts) {
      trace_(
          [&] { return "rate limited on the last attempt (" + retryAfterText(response->retryAfter) + ")"; });
      return base::fail(base::ErrorKind::kRateLimited, "ntfy rate limit exceeded");
    }
    const auto delay = retryDelay(attempt, response->retryAfter, now_());
    trace_([&] {
      return "rate limited (" + retryAfterText(response->retryAfter) + "): waiting " +
             std::to_string(std::chrono::duration_cast<std::chrono::milliseconds>(delay).count()) + " ms";
    });
    if (auto slept = sleep_(deadline, delay); !slept) {
      trace_([&] { return "the wait ended early: " + slept.error().message; });
      return base::fail(std::move(slept).error());
    }
  }
}

}  // namespace ntfy
