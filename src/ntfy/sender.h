// Delivery of one notification to an ntfy server: check, request, retries,
// and what the server's answer means for the run.
#pragma once

#include <chrono>
#include <functional>
#include <memory>

#include "base/deadline.h"
#include "base/environment.h"
#include "base/error.h"
#include "base/trace.h"
#include "config/settings.h"
#include "ntfy/http_client.h"
#include "ntfy/notification.h"

namespace ntfy {

// The wait between attempts and the wall clock that Retry-After dates are
// measured against; tests replace both.
using SleepFunction = std::function<base::Status(base::Deadline, std::chrono::nanoseconds)>;
using NowFunction = std::function<std::chrono::system_clock::time_point()>;

class Sender {
 public:
  // The trace learns each attempt, what became of it and the wait before the next.
  Sender(std::unique_ptr<HttpClient> client, SleepFunction sleep, NowFunction now, base::Trace trace = {});

  // Succeeds when the server accepted the notification (2xx).  Otherwise the
  // kind says why: the server's refusal (kAuthentication, kRejected), its
  // failure (kServerFailure, kRateLimited), no answer (kNetwork: the text
  // hides the cause, which may name hosts or TLS details) or the deadline
  // (kTimedOut).  A notification the last check refuses is never sent.
  [[nodiscard]] base::Status deliver(base::Deadline deadline, const config::Settings& settings,
                                     const Notification& notification) const;

 private:
  std::unique_ptr<HttpClient> client_;
  SleepFunction sleep_;
  NowFunction now_;
  base::Trace trace_;
};

// A sender with the real HTTPS client (10 s per request, confined before the
// first one), the real wait and clock; `environment` names the trusted roots
// and proxies, and the client states on `trace` what it learns of each exchange.
Sender newSender(const base::EnvironmentLookup& environment, const base::Trace& trace = {});

}  // namespace ntfy
