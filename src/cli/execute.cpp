// One run of a command line: pick the command, give it its help flag, parse
// its flags, then show help or call its handler.
#include "base/output.h"
#include "cli/command.h"
#include "cli/command_impl.h"
#include "cli/command_search.h"
#include "cli/completion_commands.h"
#include "cli/help.h"

namespace cli {
namespace {

// The help flag belongs to one run: afterwards the tree is as it was built.
class HelpFlagCleanup {
 public:
  explicit HelpFlagCleanup(Command& root) : root_(root) {}
  ~HelpFlagCleanup() { removeBelow(root_); }
  HelpFlagCleanup(const HelpFlagCleanup&) = delete;
  HelpFlagCleanup& operator=(const HelpFlagCleanup&) = delete;

 private:
  static void removeBelow(Command& command) {
    command.impl().removeHelpFlag();
    for (Command* child : command.impl().children) removeBelow(*child);
  }
  Command& root_;
};

// A help text that cannot be written is not the run's failure.
void showHelp(const Command& command, int fd) { base::writeAll(fd, helpText(command)); }

base::Error runCommand(Command& command, const std::vector<std::string>& args, const Invocation& invocation) {
  Command::Impl& impl = command.impl();
  impl.addHelpFlag();
  std::vector<std::string> positional = args;
  if (!impl.flagParsingDisabled) {
    auto parsed = impl.flags.parse(args);
    if (!parsed) return parsed.error();
    positional = std::move(parsed->positional);
  }
  if (impl.help || !impl.runnable()) {
    showHelp(command, invocation.streams.out);
    return nullptr;
  }
  if (impl.argumentRule) {
    if (base::Error err = impl.argumentRule(positional)) return err;
  }
  return impl.run(command, positional, invocation);
}

}  // namespace

base::Error Command::execute(const std::vector<std::string>& args, Streams streams,
                             const EnvironmentLookup& environment) {
  const Invocation invocation{streams, environment};
  const CompletionCommands completion(*this, args);
  const HelpFlagCleanup cleanup(*this);
  SearchResult found = findCommand(*this, args);
  return runCommand(*found.command, found.args, invocation);
}

}  // namespace cli
