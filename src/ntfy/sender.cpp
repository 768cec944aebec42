#include "ntfy/sender.h"

#include "base/environment.h"
#include "ntfy/classify_response.h"
#include "ntfy/curl_client.h"
#include "ntfy/http_client.h"
#include "ntfy/notification.h"
#include "ntfy/request.h"
#include "ntfy/retry_delay.h"

namespace ntfy {
namespace {

// One first try and two more, and those only after a 429.
constexpr int kMaxAttempts = 3;
constexpr std::int64_t kTooManyRequests = 429;

}  // namespace

Sender::Sender(std::shared_ptr<HttpClient> client, SleepFunction sleep, NowFunction now)
    : client_(std::move(client)), sleep_(std::move(sleep)), now_(std::move(now)) {}

base::Status Sender::deliver(base::Deadline deadline, const config::Settings& settings,
                             const Notification& notification) const {
  TRY(checkNotification(notification));
  for (int attempt = 0;; ++attempt) {
    const auto response = postNotification(*client_, deadline, settings, notification);
    if (!response) {
      // Running out of time is not a network fault.
      if (response.error().kind == base::ErrorKind::kTimedOut) return base::fail(response.error());
      return base::fail(base::ErrorKind::kNetwork, "ntfy network request failed");
    }
    const std::int64_t status = response->statusCode;
    if (status >= 200 && status <= 299) return {};
    if (status != kTooManyRequests) return base::fail(classifyResponse(status));
    if (attempt + 1 == kMaxAttempts)
      return base::fail(base::ErrorKind::kRateLimited, "ntfy rate limit exceeded");
    TRY(sleep_(deadline, retryDelay(attempt, response->retryAfter, now_())));
  }
}

Sender newSender() {
  CurlSettings settings;
  settings.caFile = base::environmentVariable("SSL_CERT_FILE");
  settings.caDirectory = base::environmentVariable("SSL_CERT_DIR");
  return Sender(newCurlClient(std::move(settings)), base::sleepWithin,
                [] { return std::chrono::system_clock::now(); });
}

}  // namespace ntfy
