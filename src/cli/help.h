// The help text of a command, built from its descriptions, its use text,
// its listed subcommands and its flag declarations.
#pragma once

#include <string>

#include "cli/command.h"
#include "cli/flag_set.h"

namespace cli {

std::string helpText(const Command& command);

// The use text behind the parents' names, with " [flags]" when the command
// has flags and the text does not mention them already.
std::string useLine(const Command& command);

// One line per flag in name order, the help texts lined up in one column.
std::string flagTable(const FlagSet& flags);

}  // namespace cli
