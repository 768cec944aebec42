// What the program does when the command line asks for a send: one
// invocation, one notification.
#pragma once

#include <chrono>
#include <string>
#include <vector>

#include "base/error.h"
#include "base/trace.h"
#include "cli/send_options.h"
#include "command/dependencies.h"

namespace command {

// The whole delivery, every attempt and wait included, must end within this.
inline constexpr std::chrono::seconds kDeliveryDeadline{20};

// The standard streams as the run found them.
struct StandardStreams {
  int input = 0;
  int output = 1;
  int error = 2;
  // A terminal or the null device: never read for the message.
  bool inputIsCharDevice = false;
};

// Reads and checks the message, checks the priority, loads the settings,
// finds the host name and delivers, stopping at the first failure.  A failed
// delivery comes back with a fixed text: the server's refusals keep their
// kind, anything else becomes kNotDelivered.  The trace goes to the settings
// and the delivery, which know what there is to tell.
[[nodiscard]] base::Status runSend(const StandardStreams& streams, const Dependencies& dependencies,
                                   const cli::SendOptions& options,
                                   const std::vector<std::string>& messageWords, const base::Trace& trace);

}  // namespace command
