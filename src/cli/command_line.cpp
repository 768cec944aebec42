#include "cli/command_line.h"

#include <optional>
#include <string_view>

#include "base/output.h"
#include "cli/command.h"
#include "cli/completion_command.h"
#include "cli/completion_reply.h"
#include "cli/completion_request.h"
#include "cli/help.h"
#include "ntfy/priority.h"

namespace cli {
namespace {

constexpr std::string_view kProgram = "pelkor";
constexpr std::string_view kUsage = "pelkor [message]";
constexpr std::string_view kShortDescription = "Send a private ntfy notification";
constexpr std::string_view kLongDescription =
    "Send a private ntfy notification.\n"
    "\n"
    "Configuration: PELKOR_SERVER_URL, PELKOR_TOPIC, and PELKOR_TOKEN override pelkor/config.json below "
    "the platform user configuration directory. PELKOR_CONFIG selects an explicit file.";

// The program's commands for one run, their flags bound to the run's own
// variables.  Built in place and never copied: the flags point into it.
struct Commands {
  Commands();
  Commands(const Commands&) = delete;
  Commands& operator=(const Commands&) = delete;

  SendOptions send;
  // A run parses the flags of one command only, so the commands share these.
  bool help = false;
  bool noDescriptions = false;

  Command program;
  // Built only in the runs that name them.
  std::optional<Command> completion;
  std::optional<Command> shell;
};

Commands::Commands()
    : program{.name = std::string(kProgram),
              .path = std::string(kProgram),
              .usage = std::string(kUsage),
              .shortDescription = std::string(kShortDescription),
              .longDescription = std::string(kLongDescription)} {
  program.flags.add(textFlag("title", "", "notification title", send.title));
  program.flags.add(textFlag("priority", std::string(ntfy::kDefaultPriority),
                             "priority: " + ntfy::priorityNameList(), send.priority));
  program.flags.add(boolFlag("verbose", false, "confirm successful delivery", send.verbose));
  program.flags.add(helpFlag(program.name, help));
}

// Whether the argument after `arg` is taken as its value while the command
// word is looked for.  The help flag counts as taking one, as an unknown flag
// does: in "pelkor -h completion" the help asked for is the program's own.
bool valueFollows(const FlagSet& flags, std::string_view arg) {
  if (arg.find('=') != std::string_view::npos) return false;
  const Flag* flag = nullptr;
  if (arg.starts_with("--")) {
    flag = flags.find(arg.substr(2));
  } else if (arg.size() == 2 && arg[0] == '-') {
    flag = flags.findShorthand(arg[1]);
  } else {
    return false;
  }
  return flag == nullptr || flag->takesValue() || flag->name == kHelpFlagName;
}

// The position of the first word that could name a command below the one
// with these flags: flags are passed over, and so are the values of flags
// that may take one.  Nothing after a "--" counts.
std::optional<std::size_t> commandWordPosition(const FlagSet& flags, const std::vector<std::string>& args) {
  for (std::size_t i = 0; i < args.size(); ++i) {
    const std::string& arg = args[i];
    if (arg == "--") return std::nullopt;
    if (arg.empty()) continue;
    if (arg[0] != '-') return i;
    if (valueFollows(flags, arg)) ++i;
  }
  return std::nullopt;
}

std::vector<std::string> withoutWord(std::vector<std::string> args, std::size_t position) {
  args.erase(args.begin() + static_cast<std::ptrdiff_t>(position));
  return args;
}

enum class Target {
  kSend,        // the program's own command: the words are the message
  kRequest,     // a completion request
  kCompletion,  // "completion" without a shell: its help
  kScript,      // "completion <shell>": the shell's script
};

// What a line calls: which command, and the words left for it once the
// command words are taken out.
struct Call {
  Target target = Target::kSend;
  Command* command = nullptr;  // whose flags read the words; none for a request
  const Shell* shell = nullptr;
  bool withoutDescriptions = false;  // a request by its second name
  std::vector<std::string> args{};
};

// Where the words come from.  In a line being completed the request words
// are words like any other, and "completion" counts only as the first word:
// after one of the program's flags it could only end in a parse error.
enum class Line { kCommandLine, kBeingCompleted };

Call findCall(Commands& commands, std::vector<std::string> args, Line line) {
  const auto position = commandWordPosition(commands.program.flags, args);
  const std::string word = position ? args[*position] : "";
  if (line == Line::kCommandLine && (word == kRequestWord || word == kRequestWordWithoutDescriptions)) {
    return Call{.target = Target::kRequest,
                .withoutDescriptions = word == kRequestWordWithoutDescriptions,
                .args = withoutWord(std::move(args), *position)};
  }
  if (word != kCompletionWord || (line == Line::kBeingCompleted && *position != 0)) {
    return Call{.target = Target::kSend, .command = &commands.program, .args = std::move(args)};
  }
  args = withoutWord(std::move(args), *position);
  Command& completion = commands.completion.emplace(completionCommand(kProgram, commands.help));
  if (const auto shellPosition = commandWordPosition(completion.flags, args)) {
    for (const Shell& shell : shells()) {
      if (shell.name != args[*shellPosition]) continue;
      return Call{.target = Target::kScript,
                  .command = &commands.shell.emplace(
                      shellCommand(shell, kProgram, commands.help, commands.noDescriptions)),
                  .shell = &shell,
                  .args = withoutWord(std::move(args), *shellPosition)};
    }
  }
  return Call{.target = Target::kCompletion, .command = &completion, .args = std::move(args)};
}

// The request's words are the line being completed, the word under the
// cursor last; its answer goes out even when it reports an error.
base::Result<Ending> runRequest(Commands& commands, const Call& request, int outputFd, int errorFd,
                                const base::EnvironmentLookup& environment) {
  if (request.args.empty()) {
    return base::fail(base::ErrorKind::kInvalidInput, "requires at least 1 arg(s), only received 0");
  }
  std::vector<std::string> words = request.args;
  std::string current = std::move(words.back());
  words.pop_back();
  Call line = findCall(commands, std::move(words), Line::kBeingCompleted);
  const Answer answer = answerRequest(*line.command, std::move(line.args), std::move(current));
  if (!sendAnswer(answer, commands.program.name, request.withoutDescriptions, outputFd, errorFd, environment))
    return Ending::kDebugFileUnwritable;
  return Ending::kDone;
}

}  // namespace

base::Result<Ending> runCommandLine(const std::vector<std::string>& args, int outputFd, int errorFd,
                                    const base::EnvironmentLookup& environment, const SendHandler& send) {
  Commands commands;
  const Call call = findCall(commands, args, Line::kCommandLine);
  if (call.target == Target::kRequest) return runRequest(commands, call, outputFd, errorFd, environment);

  const ParsedArgs parsed = TRY(call.command->flags.parse(call.args));
  // "completion" does nothing but lead to its shells.  A help text that
  // cannot be written is not the run's failure.
  if (commands.help || call.target == Target::kCompletion) {
    base::writeAll(outputFd, helpText(*call.command));
    return Ending::kDone;
  }
  // Words after the shell's name are ignored.
  if (call.target == Target::kScript) {
    TRY(writeScript(*call.shell, commands.program.name, commands.noDescriptions, outputFd));
  } else {
    TRY(send(commands.send, parsed.positional));
  }
  return Ending::kDone;
}

}  // namespace cli
