/*
 * Sends one notification and repeats the request only while the server answers 429. Publish checks
 * the notification once, then loops: each answer either ends the call or leads to a wait before
 * the next attempt. The client, the wait and the clock are handed in, and NewPublisher supplies
 * the real ones.
 */
#include "ntfy/publisher.h"

#include "base/environment.h"
#include "ntfy/classify_response.h"
#include "ntfy/curl_client.h"
#include "ntfy/http_client.h"
#include "ntfy/notification_check.h"
#include "ntfy/request.h"
#include "ntfy/retry_delay.h"
#include "ntfy/sleep_context.h"

namespace ntfy {
namespace {

// One first try and two more, and those only after a 429.
constexpr int kMaxAttempts = 3;
constexpr std::int64_t kTooManyRequests = 429;

bool contextEnded(const base::Error& err) {
  return base::is(err, base::ErrCanceled) || base::is(err, base::ErrDeadlineExceeded);
}

}  // namespace

Publisher::Publisher(std::shared_ptr<HttpClient> client, SleepFunction sleep, NowFunction now)
    : client_(std::move(client)), sleep_(std::move(sleep)), now_(std::move(now)) {}

base::Error Publisher::Publish(const base::Context& context, const config::Publisher& settings,
                               const Notification& notification) const {
  if (base::Error invalid = validateNotification(notification)) return invalid;
  for (int attempt = 0;; ++attempt) {
    auto response = send(*client_, context, settings, notification);
    if (!response) {
      // The caller's own deadline or cancellation is not a network fault.
      if (contextEnded(response.error())) return response.error();
      return std::make_shared<NetworkError>(response.error());
    }
    const std::int64_t status = response->statusCode;
    if (status >= 200 && status <= 299) return nullptr;
    if (status != kTooManyRequests) return classifyResponse(status);
    // Attempts count from 0, so the third has attempt 2 and ends here, before a wait that no
    // request would follow.
    if (attempt + 1 == kMaxAttempts) return std::make_shared<RateLimitError>();
    const auto wait = retryDelay(attempt, response->retryAfter, now_());
    // A wait that was cut short ends the call with its own error, not as a rate limit.
    if (base::Error ended = sleep_(context, wait)) return ended;
  }
}

Publisher NewPublisher() {
  // The fields not set below keep their defaults, among them the 10-second timeout and no proxy.
  CurlSettings settings;
  settings.caFile = base::environmentVariable("SSL_CERT_FILE");
  settings.caDirectory = base::environmentVariable("SSL_CERT_DIR");
  return Publisher(newCurlClient(std::move(settings)), sleepContext,
                   [] { return std::chrono::system_clock::now(); });
}

}  // namespace ntfy
