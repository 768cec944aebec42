// Finding which command a command line calls, before any flag is parsed.
#pragma once

#include <optional>
#include <string>
#include <vector>

#include "cli/command.h"

namespace cli {

// The position of the first word that could name a subcommand of `command`:
// flags are passed over, and so are the values of flags that may take one.
// Nothing after a "--" counts.
std::optional<std::size_t> commandWordPosition(const Command& command, const std::vector<std::string>& args);

struct SearchResult {
  Command* command;
  std::vector<std::string> args;  // the arguments without the command words
};

// Walks down from `root` while the command word names a subcommand.
SearchResult findCommand(Command& root, std::vector<std::string> args);

}  // namespace cli
