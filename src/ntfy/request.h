// The one HTTPS request that carries a notification to its topic.
#pragma once

#include <string>

#include "base/context.h"
#include "base/error.h"
#include "config/config.h"
#include "ntfy/http_client.h"
#include "ntfy/publisher.h"

namespace ntfy {

// "https://host[:port]/<topic>", plus a lone "?" when the configured URL
// ended in one.  The settings are only read.
std::string topicURL(const config::Publisher& settings);

// Builds the request for one attempt and posts it once with `client`.  The
// client's answer or error comes back unchanged; a request that cannot be
// built, or whose header values HTTP forbids, fails before anything is sent.
base::Result<Response> send(HttpClient& client, const base::Context& context,
                            const config::Publisher& settings, const Notification& notification);

}  // namespace ntfy
