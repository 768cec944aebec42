#include "ntfy/notification.h"

#include "base/text.h"
#include "message/input.h"

namespace ntfy {

base::Status checkNotification(const Notification& notification) {
  // Blankness comes before size here, unlike message input: a huge run of
  // spaces is reported as empty.
  if (base::isBlank(notification.message)) return base::fail(message::emptyMessage());
  if (notification.message.size() > message::kMaxMessageBytes) return base::fail(message::messageTooLarge());
  if (!base::validUtf8(notification.message) || !base::validUtf8(notification.title)) {
    return base::fail(message::messageNotUtf8());
  }
  if (notification.title.find_first_of("\r\n") != std::string::npos) {
    return base::fail(base::ErrorKind::kInvalidInput, "notification title cannot contain a line break");
  }
  // An empty priority is one not given.
  if (!notification.priority.empty() && !isPriorityName(notification.priority)) {
    return base::fail(base::ErrorKind::kInvalidInput, "notification priority must be " + priorityNameList());
  }
  return {};
}

}  // namespace ntfy
