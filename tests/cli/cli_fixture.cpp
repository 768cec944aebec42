#include "cli/cli_fixture.h"

#include <unistd.h>

#include <cstdio>

namespace testsupport {
namespace {

std::string readAll(std::FILE* file) {
  std::string text;
  std::rewind(file);
  char buffer[4096];
  std::size_t got;
  while ((got = std::fread(buffer, 1, sizeof buffer, file)) > 0) text.append(buffer, got);
  return text;
}

}  // namespace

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
  return [&record](const cli::SendOptions& options, const std::vector<std::string>& words) -> base::Status {
    ++record.calls;
    record.options = options;
    record.words = words;
    return {};
  };
}

base::EnvironmentLookup environmentOf(const std::map<std::string, std::string>& environment) {
  return [environment](std::string_view name) {
    const auto found = environment.find(std::string(name));
    return found == environment.end() ? std::string() : found->second;
  };
}

Outcome run(const std::vector<std::string>& args, const cli::SendHandler& send,
            const std::map<std::string, std::string>& environment) {
  std::FILE* out = std::tmpfile();
  std::FILE* err = std::tmpfile();
  Outcome outcome;
  outcome.status = cli::runCommandLine(args, fileno(out), fileno(err), environmentOf(environment), send);
  outcome.out = readAll(out);
  outcome.err = readAll(err);
  std::fclose(out);
  std::fclose(err);
  return outcome;
}

RootRun runRoot(const std::vector<std::string>& args, const std::map<std::string, std::string>& environment) {
  RootRun result;
  result.outcome = run(args, recordingSend(result.record), environment);
  return result;
}

std::string bracketed(const std::vector<std::string>& args) {
  std::string text;
  for (const auto& arg : args) text += "[" + arg + "]";
  return text;
}

}  // namespace testsupport
