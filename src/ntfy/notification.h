// One notification as it is sent: the message, the title and the priority
// name (empty means the server's default).
#pragma once

#include <string>

namespace ntfy {

struct Notification {
  std::string message;
  std::string title;
  std::string priority;
};

}  // namespace ntfy
