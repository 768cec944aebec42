// Delivery of one notification to an ntfy server: check, request, retries,
// and what the server's answer means for the run.
#pragma once

#include <chrono>
#include <functional>
#include <memory>

#include "base/deadline.h"
#include "base/error.h"
#include "base/trace.h"
#include "transport/http_client.h"

namespace ntfy {

// The wait between attempts and the wall clock that Retry-After dates are
// measured against; tests replace both.
using SleepFunction = std::function<base::Status(base::Deadline, std::chrono::nanoseconds)>;
using NowFunction = std::function<std::chrono::system_clock::time_point()>;

class Sender {
 public:
  // The trace learns each attempt, what became of it and the wait before the next.
  Sender(std::unique_ptr<transport::HttpClient> client, SleepFunction sleep, NowFunction now,
         base::Trace trace = {});

  // Posts `request` (prepareRequest) until an answer decides.  Succeeds when
  // the server accepted it (2xx).  Otherwise the kind says why: the server's
  // refusal (kAuthentication, kRejected), its failure (kServerFailure,
  // kRateLimited), no answer (kNetwork: the text hides the cause, which may
  // name hosts or TLS details) or the deadline (kTimedOut).
  [[nodiscard]] base::Status deliver(base::Deadline deadline, const transport::Request& request) const;

 private:
  std::unique_ptr<transport::HttpClient> client_;
  SleepFunction sleep_;
  NowFunction now_;
  base::Trace trace_;
};

}  // namespace ntfy
