// The real delivery of one notification, step by step: the request is
// prepared, libcurl loaded, the process confined, then the request sent.
#pragma once

#include "base/deadline.h"
#include "base/environment.h"
#include "base/error.h"
#include "base/trace.h"
#include "config/settings.h"
#include "ntfy/notification.h"

namespace ntfy {

// Delivers `notification` by the deadline, as Sender::deliver tells (10 s per
// request, up to three attempts), with the real wait and clock.  A request
// that the last checks refuse fails before libcurl is loaded.  `environment`
// names the trusted roots and the proxy; the trace learns each step.
[[nodiscard]] base::Status deliverNotification(base::Deadline deadline, const config::Settings& settings,
                                               const Notification& notification,
                                               const base::EnvironmentLookup& environment,
                                               const base::Trace& trace);

}  // namespace ntfy
