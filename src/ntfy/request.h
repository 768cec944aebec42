// The one HTTPS request that carries a notification to its topic.
#pragma once

#include <string>

#include "base/deadline.h"
#include "base/error.h"
#include "config/settings.h"
#include "ntfy/http_client.h"
#include "ntfy/notification.h"

namespace ntfy {

// Builds the request for one attempt and posts it once with `client`.  The
// client's answer or error comes back unchanged; a request that cannot be
// built, or whose header values HTTP forbids, fails before anything is sent.
[[nodiscard]] base::Result<Response> postNotification(HttpClient& client, base::Deadline deadline,
                                                      const config::Settings& settings,
                                                      const Notification& notification);

}  // namespace ntfy
