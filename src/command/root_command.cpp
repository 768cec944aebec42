/*
 * Assembles a command whose flags and handler meet in one shared rootFlags: the flags are bound to
 * its fields, and the handler passes the same object to runSend with the streams and dependencies.
 */
#include "command/root_command.h"

namespace command {
namespace {

constexpr const char* kUse = "pelkor [message]";
constexpr const char* kShort = "Send a private ntfy notification";
constexpr const char* kLong =
    "Send a private ntfy notification.\n"
    "\n"
    "Configuration: PELKOR_SERVER_URL, PELKOR_TOPIC, and PELKOR_TOKEN override pelkor/config.json below "
    "the platform user configuration directory. PELKOR_CONFIG selects an explicit file.";

}  // namespace

std::unique_ptr<cli::Command> newRootCommand(const base::Context& context, int inputFd, int outputFd,
                                             bool stdinIsCharDevice, const dependencies& deps) {
  auto root = std::make_unique<cli::Command>(kUse, kShort, kLong);
  // The flag variables live as long as the handler that reads them.
  auto flags = std::make_shared<rootFlags>();
  // The bindings are raw pointers into *flags, so that object must not be replaced or freed while
  // the command can still write through them.
  root->addStringFlag("title", "", "notification title", &flags->title);
  root->addStringFlag("priority", "default", "priority: min, low, default, high, max, or urgent",
                      &flags->priority);
  root->addBoolFlag("verbose", false, "confirm successful delivery", &flags->verbose);

  sendEnvironment environment{context, inputFd, outputFd, stdinIsCharDevice, deps};
  // Capturing flags by value gives the handler its own share of ownership; a reference would
  // dangle once this function returns.
  root->setRun([environment = std::move(environment), flags](const std::vector<std::string>& args) {
    return runSend(environment, *flags, args);
  });
  return root;
}

}  // namespace command
