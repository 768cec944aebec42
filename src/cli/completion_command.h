// The "completion" command, which writes a completion script for a shell,
// and one command below it per shell.
#pragma once

#include <span>
#include <string>
#include <string_view>

#include "base/error.h"
#include "cli/command.h"

namespace cli {

inline constexpr std::string_view kCompletionWord = "completion";

struct ScriptParameters;

struct Shell {
  std::string_view name;
  std::string (*script)(const ScriptParameters&);
  bool flagsInUsage;
  // How to install the script; "{{name}}" is the program.
  std::string_view howTo;
};

// The shells with a script, each a command below "completion".
std::span<const Shell> shells();

// "completion" below `program`, with its help flag bound to `help`.  Without
// a shell it shows its help.
Command completionCommand(std::string_view program, bool& help);

// The command for one shell below "completion".
Command shellCommand(const Shell& shell, std::string_view program, bool& help, bool& noDescriptions);

// Writes the shell's script to `fd`; the script sends the request without
// descriptions when `noDescriptions` is set.
[[nodiscard]] base::Status writeScript(const Shell& shell, std::string_view program, bool noDescriptions,
                                       int fd);

}  // namespace cli
