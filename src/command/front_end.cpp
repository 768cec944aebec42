#include "command/front_end.h"

#include "base/output.h"
#include "base/quote.h"
#include "cli/bool_word.h"
#include "cli/command_line.h"
#include "command/exit_status.h"
#include "command/send_flow.h"

namespace command {

int run(const std::vector<std::string>& args, const StandardStreams& streams,
        const Dependencies& dependencies) {
  const auto send = [&](const cli::SendOptions& options, const std::vector<std::string>& messageWords) {
    // Read only here: help, parse errors and completion never pay for a trace.
    const base::Trace trace = debugTrace(dependencies.environment, streams.error);
    return runSend(streams, dependencies, options, messageWords, trace);
  };
  const auto outcome =
      cli::runCommandLine(args, streams.output, streams.error, dependencies.environment, send);
  if (!outcome) return reportFailure(outcome.error(), streams.error);
  return *outcome == cli::Ending::kDebugFileUnwritable ? kExitDebugFile : kExitOk;
}

base::Trace debugTrace(const base::EnvironmentLookup& environment, int errorFd) {
  if (cli::parseBoolWord(environment("PELKOR_DEBUG")) != true) return {};
  // One line per fact, escaped like the error line, so that outside text
  // (paths, libcurl's words, a server's reason phrase) cannot steer the terminal.
  return base::Trace([errorFd](std::string_view line) {
    base::writeAll(errorFd, "pelkor: debug: " + base::escapeControls(line) + "\n");
  });
}

int reportFailure(const base::Error& failure, int errorFd) {
  // Paths and other outside text in the message may hold control characters.
  base::writeAll(errorFd, "pelkor: " + base::escapeControls(failure.message) + "\n");
  return exitStatus(failure.kind);
}

}  // namespace command
