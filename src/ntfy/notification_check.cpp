#include "ntfy/notification_check.h"

#include <array>
#include <string_view>

#include "base/text.h"
#include "message/input.h"

namespace ntfy {
namespace {

// ntfy's priority names; empty means "not given".
constexpr std::array<std::string_view, 7> kPriorities = {"",     "min", "low",   "default",
                                                         "high", "max", "urgent"};

bool knownPriority(std::string_view priority) {
  for (const auto name : kPriorities) {
    if (priority == name) return true;
  }
  return false;
}

}  // namespace

base::Error validateNotification(const Notification& notification) {
  // Blankness comes before size here, unlike message input: a huge run of
  // spaces is reported as empty.
  if (base::isBlank(notification.Message)) return message::ErrEmpty;
  if (notification.Message.size() > message::kMaxMessageBytes) return message::ErrTooLarge;
  if (!base::validUTF8(notification.Message) || !base::validUTF8(notification.Title)) {
    return message::ErrInvalidUTF8;
  }
  if (notification.Title.find_first_of("\r\n") != std::string::npos) {
    return base::newError("notification title cannot contain a line break");
  }
  if (!knownPriority(notification.Priority)) {
    return base::newError("notification priority must be min, low, default, high, max, or urgent");
  }
  return nullptr;
}

}  // namespace ntfy
