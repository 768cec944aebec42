#include "command/dependencies.h"

#include <unistd.h>

#include <cerrno>
#include <climits>
#include <cstring>

#include "ntfy/delivery.h"

namespace command {
namespace {

// The kernel's node name may use all HOST_NAME_MAX (64) bytes; the buffer
// holds that and the terminating NUL, which glibc insists on fitting.
base::Result<std::string> systemHostname() {
  char name[HOST_NAME_MAX + 1] = {};
  if (gethostname(name, sizeof name) != 0) return base::fail(base::systemError("gethostname", errno));
  return std::string(name, strnlen(name, sizeof name));
}

}  // namespace

Dependencies systemDependencies(base::EnvironmentLookup environment) {
  return Dependencies{
      .environment = environment,
      .loadSettings =
          [environment](const base::Trace& trace) { return config::loadSettings(environment, trace); },
      .hostname = systemHostname,
      .deliver =
          [environment](base::Deadline deadline, const config::Settings& settings,
                        const ntfy::Notification& notification, const base::Trace& trace) {
            return ntfy::deliverNotification(deadline, settings, notification, environment, trace);
          },
  };
}

}  // namespace command
