// The command front end: runs one command line and turns its outcome into
// at most one error line and the process's exit status.
#pragma once

#include <string>
#include <vector>

#include "base/context.h"
#include "command/dependencies.h"

namespace command {

// Builds the real dependencies and runs the command line.  `args` are the
// process arguments after the program's name; the three descriptors are the
// standard streams.  Returns the exit status; never ends the process.
int Execute(const base::Context& context, const std::vector<std::string>& args, int inputFd, int outputFd,
            int errorFd, bool stdinIsCharDevice);

// Execute with the dependencies given: the seam for tests.
int execute(const base::Context& context, const std::vector<std::string>& args, int inputFd, int outputFd,
            int errorFd, bool stdinIsCharDevice, const dependencies& deps);

// Writes the one error line for err and returns the exit status it calls for.
int reportFailure(const base::Error& err, int errorFd);

}  // namespace command
