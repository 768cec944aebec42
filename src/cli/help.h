// The help text of a command, built from its descriptions, its use text,
// its subcommands and its flag declarations.
#pragma once

#include <string>
#include <string_view>

#include "cli/command.h"
#include "cli/flag_set.h"

namespace cli {

inline constexpr std::string_view kHelpFlagName = "help";

// The -h, --help flag every command has, bound to `target`.
Flag helpFlag(std::string_view commandName, bool& target);

// The description, the use line, the subcommands and one line per flag,
// the flags' help texts lined up in one column.
std::string helpText(const Command& command);

}  // namespace cli
