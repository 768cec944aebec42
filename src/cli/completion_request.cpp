// Working out the candidates for the word under the cursor.
#include "cli/completion_request.h"

#include <algorithm>

#include "cli/directive.h"
#include "cli/help.h"

namespace cli {
namespace {

// A name of one character is a one-letter form, as in -p=value.
Flag* lookup(FlagSet& flags, std::string_view name) {
  return name.size() == 1 ? flags.findShorthand(name[0]) : flags.find(name);
}

bool looksLikeFlag(std::string_view arg) {
  return arg.size() >= 2 && arg[0] == '-' && (arg[1] != '-' || arg.size() >= 3);
}

std::string bracketed(const std::vector<std::string>& words) {
  std::string text = "[";
  for (std::size_t i = 0; i < words.size(); ++i) text += (i == 0 ? "" : " ") + words[i];
  return text + "]";
}

// What the word under the cursor stands for, found before any parsing so
// that an unfinished flag value cannot make the parse fail.
struct Cursor {
  std::string word{};             // the part being completed
  const Flag* valueOf = nullptr;  // the flag whose value the word is
  std::string unknownFlag{};      // a name before "=" that the command lacks
};

Cursor classify(FlagSet& flags, std::vector<std::string>& args, std::string current) {
  Cursor cursor{.word = std::move(current)};
  if (cursor.word.starts_with('-')) {
    const std::size_t equals = cursor.word.find('=');
    if (equals == std::string::npos) return cursor;  // a flag name is being written
    const std::string name =
        cursor.word.starts_with("--") ? cursor.word.substr(2, equals - 2) : cursor.word.substr(equals - 1, 1);
    cursor.word.erase(0, equals + 1);
    cursor.valueOf = lookup(flags, name);
    if (cursor.valueOf == nullptr) cursor.unknownFlag = name;
    return cursor;
  }
  if (args.empty()) return cursor;
  const std::string& previous = args.back();
  if (!looksLikeFlag(previous) || previous.find('=') != std::string::npos) return cursor;
  const std::string name =
      previous.starts_with("--") ? previous.substr(2) : previous.substr(previous.size() - 1);
  const Flag* flag = lookup(flags, name);
  if (flag != nullptr && flag->takesValue()) {
    // Set aside, so that parsing does not miss the value it is waiting for.
    cursor.valueOf = flag;
    args.pop_back();
  }
  return cursor;
}

std::vector<std::string> flagCandidates(const FlagSet& flags, std::string_view prefix) {
  std::vector<std::string> candidates;
  for (const Flag* flag : flags.sorted()) {
    if (flag->given) continue;
    if (("--" + flag->name).starts_with(prefix)) candidates.push_back("--" + flag->name + "\t" + flag->help);
    if (flag->shorthand != '\0' && (std::string("-") + flag->shorthand).starts_with(prefix)) {
      candidates.push_back(std::string("-") + flag->shorthand + "\t" + flag->help);
    }
  }
  return candidates;
}

Answer subcommandCandidates(const Command& command, std::string_view prefix) {
  Answer answer{.directive = kDirectiveNoFileCompletion};
  for (const Subcommand& subcommand : command.subcommands) {
    if (subcommand.name.starts_with(prefix)) {
      answer.candidates.push_back(subcommand.name + "\t" + subcommand.shortDescription);
    }
  }
  return answer;
}

Answer failed(std::string text) {
  return Answer{.directive = kDirectiveDefault,
                .error = base::Error{.kind = base::ErrorKind::kInvalidInput, .message = std::move(text)}};
}

}  // namespace

Answer answerRequest(Command& command, std::vector<std::string> args, std::string current) {
  FlagSet& flags = command.flags;
  const Cursor cursor = classify(flags, args, std::move(current));
  auto parsed = flags.parse(args);
  if (!parsed) {
    return failed("Error while parsing flags from args " + bracketed(args) + ": " + parsed.error().message);
  }
  // After "--" every word is a message word, whatever it looks like.
  const bool flagsAllowed = !parsed->terminated;
  if (!cursor.unknownFlag.empty() && flagsAllowed) {
    return failed("Subcommand '" + command.name + "' does not support flag '" + cursor.unknownFlag + "'");
  }
  // Set by the words, whatever value they gave it: "-h=false" asks for help too.
  if (flags.find(kHelpFlagName)->given) return Answer{.directive = kDirectiveNoFileCompletion};
  if (cursor.valueOf == nullptr && flagsAllowed && cursor.word.starts_with('-') &&
      cursor.word.find('=') == std::string::npos) {
    return Answer{.candidates = flagCandidates(flags, cursor.word), .directive = kDirectiveNoFileCompletion};
  }
  const std::vector<const Flag*> sorted = flags.sorted();
  const bool anyFlagGiven =
      std::any_of(sorted.begin(), sorted.end(), [](const Flag* flag) { return flag->given; });
  if (cursor.valueOf == nullptr && parsed->positional.empty() && !anyFlagGiven &&
      !command.subcommands.empty()) {
    return subcommandCandidates(command, cursor.word);
  }
  return Answer{.directive = kDirectiveDefault};
}

}  // namespace cli
