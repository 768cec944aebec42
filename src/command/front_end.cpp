#include "command/front_end.h"

#include "base/output.h"
#include "base/quote.h"
#include "cli/bool_word.h"
#include "cli/command_line.h"
#include "command/exit_status.h"
#include "command/send_flow.h"
#include "transport/proxy_setting.h"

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

namespace {

// The boolean flags' true words, and the two that people write for "on".
// Every other value leaves the run as it is.
bool debugWanted(std::string_view value) {
  for (const std::string_view word : {"yes", "Yes", "YES", "on", "On", "ON"}) {
    if (value == word) return true;
  }
  return cli::parseBoolWord(value) == true;
}

}  // namespace

base::Trace debugTrace(const base::EnvironmentLookup& environment, int errorFd) {
  if (!debugWanted(environment("PELKOR_DEBUG"))) return {};
  // The trace shows each line masked, escaped and bounded (trace_line.h).
  base::Trace trace([errorFd](std::string_view line) {
    base::writeAll(errorFd, "pelkor: debug: " + std::string(line) + "\n");
  });
  // Known from the start; the token and the message are hidden as soon as they are read.
  trace.hide(environment("PELKOR_TOKEN"));
  for (const std::string& credential : transport::proxyCredentials(environment)) trace.hide(credential);
  return trace;
}

int reportFailure(const base::Error& failure, int errorFd) {
  // Paths and other outside text in the message may hold control characters,
  // and bidirectional and zero-width ones that would reorder or hide what
  // the line shows: escaped as the trace escapes them.
  base::writeAll(errorFd, "pelkor: " + base::escapeNonGraphic(failure.message) + "\n");
  return exitStatus(failure.kind);
}

}  // namespace command
