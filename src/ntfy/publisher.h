// Delivery of one notification to an ntfy server: check, request, retries.
#pragma once

#include <chrono>
#include <functional>
#include <memory>
#include <string>

#include "base/context.h"
#include "base/error.h"
#include "config/config.h"
#include "ntfy/errors.h"

namespace ntfy {

struct Notification {
  std::string Message;
  std::string Title;
  std::string Priority;
};

class HttpClient;  // one HTTPS exchange; see http_client.h

using SleepFunction = std::function<base::Error(const base::Context&, std::chrono::nanoseconds)>;
using NowFunction = std::function<std::chrono::system_clock::time_point()>;

class Publisher {
 public:
  Publisher(std::shared_ptr<HttpClient> client, SleepFunction sleep, NowFunction now);

  // Null when the server accepted the notification (2xx), otherwise the reason.
  base::Error Publish(const base::Context& context, const config::Publisher& settings,
                      const Notification& notification) const;

 private:
  std::shared_ptr<HttpClient> client_;
  SleepFunction sleep_;
  NowFunction now_;
};

// A publisher with the real HTTPS client (10 s per request), the real wait and clock.
Publisher NewPublisher();

}  // namespace ntfy
