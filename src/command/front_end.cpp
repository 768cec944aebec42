#include "command/front_end.h"

#include "base/environment.h"
#include "base/output.h"
#include "base/quote.h"
#include "cli/command_line.h"
#include "command/exit_status.h"

namespace command {

int run(const std::vector<std::string>& args, const StandardStreams& streams,
        const Dependencies& dependencies) {
  const auto send = [&](const cli::SendOptions& options, const std::vector<std::string>& messageWords) {
    return runSend(streams, dependencies, options, messageWords);
  };
  const auto outcome = cli::runCommandLine(args, cli::Streams{.out = streams.output, .err = streams.error},
                                           base::environmentVariable, send);
  if (!outcome) return reportFailure(outcome.error(), streams.error);
  return *outcome == cli::Ending::kDebugFileUnwritable ? kExitDebugFile : kExitOk;
}

int reportFailure(const base::Error& failure, int errorFd) {
  // Paths and other outside text in the message may hold control characters.
  base::writeAll(errorFd, "pelkor: " + base::escapeControls(failure.message) + "\n");
  return exitStatus(failure.kind);
}

}  // namespace command
