/*
 * Declares flags and parses a command's arguments into the variables bound to them. The parse
 * walks the arguments with one index, which the long and short parsers advance by reference when a
 * flag takes the next argument as its value. Both look the flag up and hand the value to its set
 * function, which converts it and writes through the bound pointer. Words that are no flags are
 * collected as positional arguments. The set stores only pointers to the variables, so these must
 * outlive it.
 */
#include "cli/flag_set.h"

#include <algorithm>

#include "base/quote.h"
#include "cli/bool_word.h"

namespace cli {
namespace {

std::unexpected<base::Error> invalidInput(std::string text) {
  return base::fail(base::ErrorKind::kInvalidInput, std::move(text));
}

}  // namespace

std::string Flag::displayName() const {
  if (shorthand != '\0') return std::string("-") + shorthand + ", --" + name;
  return "--" + name;
}

base::Status Flag::set(std::string_view value) {
  if (kind == FlagKind::kText) {
    *text = std::string(value);
  } else {
    // A refused word returns before the variable or the given mark is touched, so the flag keeps
    // what it had.
    const auto parsed = parseBoolWord(value);
    if (!parsed) {
      return invalidInput("invalid argument " + base::quote(value) + " for " + base::quote(displayName()) +
                          " flag: " + boolSyntaxError(value));
    }
    *boolean = *parsed;
  }
  given = true;
  return {};
}

void Flag::reset() {
  if (kind == FlagKind::kText) {
    *text = defaultText;
  } else {
    *boolean = defaultBoolean;
  }
  // A flag holding its default is thereby told apart from one set to the same value on the command
  // line.
  given = false;
}

Flag textFlag(std::string name, std::string defaultValue, std::string help, std::string& target) {
  return Flag{.name = std::move(name),
              .kind = FlagKind::kText,
              .defaultText = std::move(defaultValue),
              .help = std::move(help),
              .text = &target};
}

Flag boolFlag(std::string name, bool defaultValue, std::string help, bool& target) {
  return Flag{.name = std::move(name),
              .kind = FlagKind::kBoolean,
              .defaultBoolean = defaultValue,
              .help = std::move(help),
              .boolean = &target};
}

void FlagSet::add(Flag flag) {
  // The reset writes through the bound pointer, so the variable holds its default even if no parse
  // ever runs.
  flag.reset();
  flags_.push_back(std::move(flag));
}

namespace {

// The const and the mutable lookups share these: `Flags` is the vector with
// the constness of the set, and so is the pointer found.
template <typename Flags>
auto* flagNamed(Flags& flags, std::string_view name) {
  const auto found =
      std::find_if(flags.begin(), flags.end(), [&](const Flag& flag) { return flag.name == name; });
  // The pointer leads into the vector and is good only until the next add, which may move the
  // flags. Of two flags with one name, the first declared is found.
  return found == flags.end() ? nullptr : &*found;
}

// The empty shorthand is no flag's, though every flag without one holds it.
template <typename Flags>
auto* flagWithShorthand(Flags& flags, char shorthand) {
  const auto found = std::find_if(flags.begin(), flags.end(), [&](const Flag& flag) {
    return shorthand != '\0' && flag.shorthand == shorthand;
  });
  return found == flags.end() ? nullptr : &*found;
}

}  // namespace

Flag* FlagSet::find(std::string_view name) { return flagNamed(flags_, name); }
const Flag* FlagSet::find(std::string_view name) const { return flagNamed(flags_, name); }
Flag* FlagSet::findShorthand(char shorthand) { return flagWithShorthand(flags_, shorthand); }
const Flag* FlagSet::findShorthand(char shorthand) const { return flagWithShorthand(flags_, shorthand); }

std::vector<const Flag*> FlagSet::sorted() const {
  std::vector<const Flag*> result;
  for (const Flag& flag : flags_) result.push_back(&flag);
  std::sort(result.begin(), result.end(), [](const Flag* a, const Flag* b) { return a->name < b->name; });
  return result;
}

base::Result<ParsedArgs> FlagSet::parse(const std::vector<std::string>& args) {
  // Without this, a second parse would keep values from the first. An error later on the line does
  // not undo the flags already set before it.
  for (Flag& flag : flags_) flag.reset();
  ParsedArgs parsed;
  std::size_t next = 0;
  while (next < args.size()) {
    const std::string& arg = args[next++];
    // "-" alone and the empty word are words like any other.
    if (arg.size() < 2 || arg[0] != '-') {
      parsed.positional.push_back(arg);
      continue;
    }
    if (arg == "--") {
      parsed.terminated = true;
      parsed.positional.insert(parsed.positional.end(), args.begin() + static_cast<std::ptrdiff_t>(next),
                               args.end());
      break;
    }
    // The index already points past this argument, so a parser can take the following one as a
    // value and the loop then skips it.
    TRY(arg[1] == '-' ? parseLong(arg, args, next) : parseShortGroup(arg, args, next));
  }
  return parsed;
}

base::Status FlagSet::parseLong(const std::string& arg, const std::vector<std::string>& args,
                                std::size_t& next) {
  const std::string_view body = std::string_view(arg).substr(2);
  // The body has at least one character, since a bare "--" has ended the loop before, so front is
  // valid.
  if (body.front() == '-' || body.front() == '=') return invalidInput("bad flag syntax: " + arg);
  // Without "=" the position is npos and the name is the whole body. Only the first "=" splits:
  // "--title=a=b" sets title to "a=b", and "--title=" sets it to the empty text.
  const std::size_t equals = body.find('=');
  const std::string_view name = body.substr(0, equals);
  Flag* flag = find(name);
  if (flag == nullptr) return invalidInput("unknown flag: --" + std::string(name));
  if (equals != std::string_view::npos) return flag->set(body.substr(equals + 1));
  if (!flag->takesValue()) return flag->set("true");
  // The next argument is the value whatever it looks like, "--" included.
  if (next >= args.size()) return invalidInput("flag needs an argument: " + arg);
  return flag->set(args[next++]);
}

base::Status FlagSet::parseShortGroup(const std::string& arg, const std::vector<std::string>& args,
                                      std::size_t& next) {
  std::string_view group = std::string_view(arg).substr(1);
  while (!group.empty()) {
    const char letter = group.front();
    Flag* flag = findShorthand(letter);
    if (flag == nullptr) {
      return invalidInput(
          "unknown shorthand flag: " + base::quoteCharacter(static_cast<unsigned char>(letter)) + " in -" +
          std::string(group));
    }
    std::string_view value;
    std::string_view rest = group.substr(1);
    // With a text flag t, "-t=x" gives "x", but "-t=" is too short for this branch and gives "=".
    if (group.size() > 2 && group[1] == '=') {
      value = group.substr(2), rest = {};
    } else if (!flag->takesValue()) {
      // A boolean uses up just its letter, so the loop goes on: "-vt x" sets v to true, then t
      // takes "x".
      value = "true";
    } else if (group.size() > 1) {
      value = group.substr(1), rest = {};
    } else if (next < args.size()) {
      value = args[next++];
    } else {
      return invalidInput(
          "flag needs an argument: " + base::quoteCharacter(static_cast<unsigned char>(letter)) + " in -" +
          std::string(group));
    }
    TRY(flag->set(value));
    group = rest;
  }
  return {};
}

}  // namespace cli
