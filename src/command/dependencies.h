// What the send flow needs from outside, passed in so that tests can replace it.
#pragma once

#include <functional>
#include <string>

#include "base/deadline.h"
#include "base/environment.h"
#include "base/error.h"
#include "base/trace.h"
#include "config/settings.h"
#include "ntfy/notification.h"

namespace command {

// The trace handed to loadSettings and deliver is where they state what they
// find (it is off unless the run asked for one).
struct Dependencies {
  // The process environment, read by nothing else: the debug switch, the
  // completion's variables, the settings' overrides, trusted roots and proxies.
  base::EnvironmentLookup environment;
  std::function<base::Result<config::Settings>(const base::Trace&)> loadSettings;
  std::function<base::Result<std::string>()> hostname;
  // Delivers one notification by the deadline.
  std::function<base::Status(base::Deadline, const config::Settings&, const ntfy::Notification&,
                             const base::Trace&)>
      deliver;
};

// The real ones on `environment`: the configuration directory, the kernel's
// host name, and the HTTPS sender (cheap to make: the HTTPS library is loaded
// only when a request is really sent).
Dependencies systemDependencies(base::EnvironmentLookup environment);

}  // namespace command
