// The program's one command: its use text, descriptions and flags.
#pragma once

#include <memory>

#include "cli/command.h"
#include "command/send_flow.h"

namespace command {

// The root command, with its flags bound to fresh variables and the send
// flow as its run handler.  The command owns both.
std::unique_ptr<cli::Command> newRootCommand(const base::Context& context, int inputFd, int outputFd,
                                             bool stdinIsCharDevice, const dependencies& deps);

}  // namespace command
