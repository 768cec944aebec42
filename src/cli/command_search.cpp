#include "cli/command_search.h"

#include "cli/command_impl.h"

namespace cli {
namespace {

// Whether the argument after `arg` is taken as its value while searching.
// The flag set is that of the moment: a name that is no flag yet (the help
// flag among them) counts as taking a value.
bool valueFollows(const FlagSet& flags, std::string_view arg) {
  if (arg.find('=') != std::string_view::npos) return false;
  if (arg.starts_with("--")) {
    const Flag* flag = flags.find(arg.substr(2));
    return flag == nullptr || flag->takesValue();
  }
  if (arg.size() == 2 && arg[0] == '-') {
    const Flag* flag = flags.findShorthand(arg[1]);
    return flag == nullptr || flag->takesValue();
  }
  return false;
}

}  // namespace

std::optional<std::size_t> commandWordPosition(const Command& command, const std::vector<std::string>& args) {
  const FlagSet& flags = command.impl().flags;
  for (std::size_t i = 0; i < args.size(); ++i) {
    const std::string& arg = args[i];
    if (arg == "--") return std::nullopt;
    if (arg.empty()) continue;
    if (arg[0] != '-') return i;
    if (valueFollows(flags, arg)) ++i;
  }
  return std::nullopt;
}

SearchResult findCommand(Command& root, std::vector<std::string> args) {
  Command* current = &root;
  while (true) {
    const auto position = commandWordPosition(*current, args);
    if (!position) break;
    Command* next = current->impl().child(args[*position]);
    if (next == nullptr) break;
    args.erase(args.begin() + static_cast<std::ptrdiff_t>(*position));
    current = next;
  }
  return {current, std::move(args)};
}

}  // namespace cli
