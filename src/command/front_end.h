// The command front end: runs one command line and turns its outcome into
// at most one error line and the process's exit status.
#pragma once

#include <string>
#include <vector>

#include "base/environment.h"
#include "base/error.h"
#include "base/trace.h"
#include "command/dependencies.h"
#include "command/standard_streams.h"

namespace command {

// Runs the command line (`args` are the process arguments after the
// program's name) and returns the exit status; never ends the process.
int run(const std::vector<std::string>& args, const StandardStreams& streams,
        const Dependencies& dependencies);

// The diagnostic trace of a send: lines "pelkor: debug: ..." on errorFd when
// PELKOR_DEBUG holds a true word as the boolean flags read it, or yes or on
// (in lower, title or upper case); off otherwise (unset, empty, false or any
// other word).  It never shows the proxy variables' credentials.
base::Trace debugTrace(const base::EnvironmentLookup& environment, int errorFd);

// Writes the one error line for `failure` and returns the exit status its kind calls for.
int reportFailure(const base::Error& failure, int errorFd);

}  // namespace command
