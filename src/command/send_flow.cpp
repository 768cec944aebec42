#include "command/send_flow.h"

#include "base/output.h"
#include "command/out_of_memory.h"
#include "message/input.h"
#include "ntfy/notification.h"

namespace command {
namespace {

// What the user learns of a failed delivery; the details stay inside.
base::Error deliveryFailure(const base::Error& failure) {
  switch (failure.kind) {
    case base::ErrorKind::kAuthentication:
      return {.kind = failure.kind, .message = "notification authentication failed"};
    case base::ErrorKind::kRejected:
      return {.kind = failure.kind, .message = "notification rejected by server"};
    default:
      return {.kind = base::ErrorKind::kNotDelivered, .message = "notification delivery failed"};
  }
}

// The host name alone, or "host: title".
std::string notificationTitle(std::string_view hostname, std::string_view title) {
  std::string result(hostname);
  if (!title.empty()) {
    result += ": ";
    result += title;
  }
  return result;
}

}  // namespace

base::Status runSend(const StandardStreams& streams, const Dependencies& dependencies,
                     const cli::SendOptions& options, const std::vector<std::string>& messageWords,
                     const base::Trace& trace) {
  // The message comes first: piped input is read before anything else is judged.
  std::string text = TRY(message::readMessage(messageWords, streams.input, streams.inputIsCharDevice));
  trace.hide(text);

  if (!ntfy::isPriorityName(options.priority)) {
    return base::fail(base::ErrorKind::kInvalidInput, "invalid priority: use " + ntfy::priorityNameList());
  }

  const config::Settings settings = TRY(dependencies.loadSettings(trace));
  trace.hide(settings.token);

  // The lookup's own reason is dropped: it adds nothing a user can act on.
  const auto hostname = dependencies.hostname();
  if (!hostname || hostname->empty())
    return base::fail(base::ErrorKind::kInvalidInput, "resolve sender hostname");

  const ntfy::Notification notification{
      .message = std::move(text),
      .title = notificationTitle(*hostname, options.title),
      .priority = options.priority,
  };
  markDeliveryUnderWay(options.verbose ? streams.output : -1);
  const auto delivered =
      dependencies.deliver(base::Deadline::after(kDeliveryDeadline), settings, notification, trace);
  if (!delivered) return base::fail(deliveryFailure(delivered.error()));

  if (options.verbose) base::writeAll(streams.output, "notification sent\n");
  return {};
}

}  // namespace command
