/*
 * Runs the command line inside the test process. run gives it captured descriptors and a map as
 * its environment, then gathers status and text into one Outcome; runRoot does the same with a
 * handler that notes its calls.
 */
#include "cli/cli_fixture.h"

#include "support/environment_of.h"
#include "support/output_capture.h"

namespace testsupport {
// Compared byte for byte, so the padding between the columns counts. The extern declaration in the
// header is what lets other files link to this const pointer.
const char* const kRootHelp =
    "Send a private ntfy notification.\n"
    "\n"
    "Configuration: PELKOR_SERVER_URL, PELKOR_TOPIC, and PELKOR_TOKEN override pelkor/config.json below the "
    "platform user configuration directory. PELKOR_CONFIG selects an explicit file.\n"
    "\n"
    "Usage:\n"
    "  pelkor [message] [flags]\n"
    "\n"
    "Flags:\n"
    "  -h, --help"
    "              "
    "help for pelkor\n"
    "      --priority string"
    "   "
    "priority: min, low, default, high, max, or urgent (default \"default\")\n"
    "      --title string"
    "      "
    "notification title\n"
    "      --verbose"
    "           "
    "confirm successful delivery\n";

cli::SendHandler recordingSend(RootRecord& record) {
  // Holds a reference, so `record` must outlive the handler. The count adds up over calls, while
  // options and words are overwritten by each one.
  return [&record](const cli::SendOptions& options, const std::vector<std::string>& words) -> base::Status {
    ++record.calls;
    record.options = options;
    record.words = words;
    return {};
  };
}

Outcome run(const std::vector<std::string>& args, const cli::SendHandler& send,
            const std::map<std::string, std::string>& environment) {
  const OutputCapture out, err;
  Outcome outcome;
  outcome.status = cli::runCommandLine(args, out.fd(), err.fd(),
                                       environmentOf({environment.begin(), environment.end()}), send);
  outcome.out = out.text();
  outcome.err = err.text();
  return outcome;
}

RootRun runRoot(const std::vector<std::string>& args, const std::map<std::string, std::string>& environment) {
  RootRun result;
  // The handler is a temporary that is gone after this statement, so its reference into `result`
  // does not outlast the local.
  result.outcome = run(args, recordingSend(result.record), environment);
  return result;
}

std::string bracketed(const std::vector<std::string>& args) {
  std::string text;
  for (const auto& arg : args) text += "[" + arg + "]";
  return text;
}

}  // namespace testsupport
