#include "cli/cli_fixture.h"

#include <unistd.h>

#include <cstdio>

namespace clitest {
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

std::unique_ptr<cli::Command> newRoot(RootRecord& record) {
  auto root = std::make_unique<cli::Command>(
      "pelkor [message]", "Send a private ntfy notification",
      "Send a private ntfy notification.\n\nConfiguration: PELKOR_SERVER_URL, PELKOR_TOPIC, and PELKOR_TOKEN "
      "override pelkor/config.json below the platform user configuration directory. PELKOR_CONFIG selects an "
      "explicit file.");
  root->addStringFlag("title", "", "notification title", &record.title);
  root->addStringFlag("priority", "default", "priority: min, low, default, high, max, or urgent",
                      &record.priority);
  root->addBoolFlag("verbose", false, "confirm successful delivery", &record.verbose);
  root->setRun([&record](const std::vector<std::string>& args) {
    ++record.calls;
    record.words = args;
    return base::Error();
  });
  return root;
}

Outcome execute(cli::Command& command, const std::vector<std::string>& args,
                const std::map<std::string, std::string>& environment) {
  std::FILE* out = std::tmpfile();
  std::FILE* err = std::tmpfile();
  const auto lookup = [&environment](std::string_view name) {
    const auto found = environment.find(std::string(name));
    return found == environment.end() ? std::string() : found->second;
  };
  Outcome outcome;
  outcome.error = command.execute(args, cli::Streams{.out = fileno(out), .err = fileno(err)}, lookup);
  outcome.out = readAll(out);
  outcome.err = readAll(err);
  std::fclose(out);
  std::fclose(err);
  return outcome;
}

RootRun runRoot(const std::vector<std::string>& args, const std::map<std::string, std::string>& environment) {
  RootRun result;
  auto root = newRoot(result.record);
  result.outcome = execute(*root, args, environment);
  return result;
}

std::string bracketed(const std::vector<std::string>& args) {
  std::string text;
  for (const auto& arg : args) text += "[" + arg + "]";
  return text;
}

}  // namespace clitest
