// The one HTTPS request that carries a notification to its topic.
#pragma once

#include <string>

#include "base/error.h"
#include "config/settings.h"
#include "ntfy/notification.h"
#include "transport/http_client.h"

namespace ntfy {

// The request that carries `notification`, after the last checks: the
// notification's own, then the URL and the header values HTTP allows.  What
// fails here is never sent.
[[nodiscard]] base::Result<transport::Request> prepareRequest(const config::Settings& settings,
                                                              const Notification& notification);

}  // namespace ntfy
