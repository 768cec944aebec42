#include "command/send_flow.h"

#include <array>

#include "base/output.h"
#include "command/exit_error.h"
#include "command/out_of_memory.h"
#include "message/input.h"

namespace command {

bool validPriority(std::string_view priority) {
  static constexpr std::array<std::string_view, 6> kNames{"min", "low", "default", "high", "max", "urgent"};
  for (const auto name : kNames) {
    if (priority == name) return true;
  }
  return false;
}

std::string notificationTitle(std::string_view hostname, std::string_view title) {
  std::string result(hostname);
  if (!title.empty()) {
    result += ": ";
    result += title;
  }
  return result;
}

base::Error runSend(const sendEnvironment& environment, const rootFlags& flags, const std::vector<std::string>& args) {
  // The message comes first: piped input is read before anything else is judged.
  const auto text = message::Read(args, environment.inputFd, environment.stdinIsCharDevice);
  if (!text) return newExitError(kExitUsage, text.error()->Error());

  if (!validPriority(flags.priority)) {
    return newExitError(kExitUsage, "invalid priority: use min, low, default, high, max, or urgent");
  }

  const auto settings = environment.deps.loadConfig();
  if (!settings) return newExitError(kExitUsage, settings.error()->Error());

  // The lookup's own reason is dropped: it adds nothing a user can act on.
  const auto hostname = environment.deps.hostname();
  if (!hostname || hostname->empty()) return newExitError(kExitUsage, "resolve sender hostname");

  const base::Context deadline = base::withTimeout(environment.context, kDeliveryDeadline);
  const ntfy::Notification notification{
      .Message = *text,
      .Title = notificationTitle(*hostname, flags.title),
      .Priority = flags.priority,
  };
  markDeliveryUnderWay();
  if (const base::Error failed = environment.deps.publisher->Publish(deadline, *settings, notification)) {
    return classifyPublishError(failed);
  }

  if (flags.verbose) base::writeAll(environment.outputFd, "notification sent\n");
  return nullptr;
}

}  // namespace command
