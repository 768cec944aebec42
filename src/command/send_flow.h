// The run handler of the root command: one invocation, one notification.
#pragma once

#include <chrono>
#include <string>
#include <string_view>
#include <vector>

#include "base/context.h"
#include "base/error.h"
#include "command/dependencies.h"

namespace command {

// The whole delivery, every attempt and wait included, must end within this.
inline constexpr std::chrono::seconds kDeliveryDeadline{20};

// The values the flags are bound to; the handler reads them after parsing.
struct rootFlags {
  std::string title;
  std::string priority = "default";
  bool verbose = false;
};

// What the handler captures when the root command is built.
struct sendEnvironment {
  base::Context context;
  int inputFd;
  int outputFd;
  bool stdinIsCharDevice;
  dependencies deps;
};

// True for exactly the six ntfy priority names.
bool validPriority(std::string_view priority);

// The host name alone, or "host: title".
std::string notificationTitle(std::string_view hostname, std::string_view title);

// Reads and checks the message, checks the priority, loads the settings,
// finds the host name and publishes.  Every failure is an exitError.
base::Error runSend(const sendEnvironment& environment, const rootFlags& flags, const std::vector<std::string>& args);

}  // namespace command
