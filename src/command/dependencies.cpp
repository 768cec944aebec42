#include "command/dependencies.h"

#include <unistd.h>

#include <cerrno>
#include <climits>
#include <cstring>

#include "ntfy/sender.h"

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
      .loadSettings = [environment](const base::Trace& trace) { return config::loadSettings(environment, trace); },
      .hostname = systemHostname,
      // The sender is made for the one delivery, so that it knows the trace.
      .deliver =
          [environment](base::Deadline deadline, const config::Settings& settings,
                        const ntfy::Notification& notification, const base::Trace& trace) {
            return ntfy::newSender(environment, trace).deliver(deadline, settings, notification);
          },
  };
}

}  // namespace command
