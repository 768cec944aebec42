// What the program does when the command line asks for a send: one
// invocation, one notification.
#pragma once

#include <chrono>
#include <string>
#include <vector>

#include "base/error.h"
#include "base/trace.h"
#include "cli/command_line.h"
#include "command/dependencies.h"
#include "command/standard_streams.h"

namespace command {

// The whole delivery, every attempt and wait included, must end within this.
inline constexpr std::chrono::seconds kDeliveryDeadline{20};

// Reads and checks the message, checks the priority, loads the settings,
// finds the host name and delivers, stopping at the first failure.  A failed
// delivery comes back with a fixed text: the server's refusals keep their
// kind, anything else becomes kNotDelivered.  The trace goes to the settings
// and the delivery, which know what there is to tell.
[[nodiscard]] base::Status runSend(const StandardStreams& streams, const Dependencies& dependencies,
                                   const cli::SendOptions& options,
                                   const std::vector<std::string>& messageWords, const base::Trace& trace);

}  // namespace command
