/*
 * Describes the "completion" command and its shells, and writes the script of the chosen shell.
 * One table drives it all: the subcommand list, each shell's help and the function that makes its
 * script come from the same entry. The command builders only return descriptions with flags bound
 * to the caller's variables; once those flags are parsed, runCommandLine either prints help or
 * calls writeScript with the result.
 */
#include "cli/completion_command.h"

#include <algorithm>
#include <cerrno>

#include "base/output.h"
#include "cli/completion_bash.h"
#include "cli/completion_fish.h"
#include "cli/completion_powershell.h"
#include "cli/completion_request.h"
#include "cli/completion_scripts.h"
#include "cli/completion_zsh.h"
#include "cli/help.h"

namespace cli {
namespace {

// Each entry holds the word that selects the shell, its script function, whether the use line ends
// in " [flags]", and the help text. The help texts are templates too: shellCommand fills in
// {{name}}, so a literal program name does not belong here. A new entry also appears in the
// subcommand list and in the search for a shell word without further changes.
constexpr Shell kShells[] = {
    {"bash", bashScript, false,
     "Generate the autocompletion script for the bash shell.\n"
     "\n"
     "The script relies on the bash-completion package. If it is not installed yet,\n"
     "install it with your operating system's package manager.\n"
     "\n"
     "To use completions in the shell you are in:\n"
     "\n"
     "\tsource <({{name}} completion bash)\n"
     "\n"
     "To have them in every new shell, write the script once to a file:\n"
     "\n"
     "Linux:\n"
     "\n"
     "\t{{name}} completion bash > /etc/bash_completion.d/{{name}}\n"
     "\n"
     "macOS:\n"
     "\n"
     "\t{{name}} completion bash > $(brew --prefix)/etc/bash_completion.d/{{name}}\n"
     "\n"
     "The setup takes effect in shells started afterwards.\n"},
    {"zsh", zshScript, true,
     "Generate the autocompletion script for the zsh shell.\n"
     "\n"
     "If shell completion is not switched on in your zsh yet, switch it on once by\n"
     "adding this line to ~/.zshrc:\n"
     "\n"
     "\tautoload -U compinit; compinit\n"
     "\n"
     "To use completions in the shell you are in:\n"
     "\n"
     "\tsource <({{name}} completion zsh)\n"
     "\n"
     "To have them in every new shell, write the script once to a file:\n"
     "\n"
     "Linux:\n"
     "\n"
     "\t{{name}} completion zsh > \"${fpath[1]}/_{{name}}\"\n"
     "\n"
     "macOS:\n"
     "\n"
     "\t{{name}} completion zsh > $(brew --prefix)/share/zsh/site-functions/_{{name}}\n"
     "\n"
     "The setup takes effect in shells started afterwards.\n"},
    {"fish", fishScript, true,
     "Generate the autocompletion script for the fish shell.\n"
     "\n"
     "To use completions in the shell you are in:\n"
     "\n"
     "\t{{name}} completion fish | source\n"
     "\n"
     "To have them in every new shell, write the script once to a file:\n"
     "\n"
     "\t{{name}} completion fish > ~/.config/fish/completions/{{name}}.fish\n"
     "\n"
     "The setup takes effect in shells started afterwards.\n"},
    {"powershell", powershellScript, true,
     "Generate the autocompletion script for powershell.\n"
     "\n"
     "To use completions in the shell you are in:\n"
     "\n"
     "\t{{name}} completion powershell | Out-String | Invoke-Expression\n"
     "\n"
     "To have them in every new shell, add the output of the command above\n"
     "to your PowerShell profile.\n"},
};

// Makes the program's name usable inside the script's function names: "my-tool" becomes "my_tool",
// and "pelkor" stays as it is. Characters other than '-' and ':' pass through unchanged.
std::string identifierFor(std::string_view name) {
  std::string identifier(name);
  for (char& c : identifier) {
    if (c == '-' || c == ':') c = '_';
  }
  return identifier;
}

// Shared by the list under "completion" and the shell's own command, so both show the same text.
std::string shellDescription(const Shell& shell) {
  return "Generate the autocompletion script for " + std::string(shell.name);
}

// Leaves the choice of request word to writeScript; shellCommand needs only the names for its help
// text.
ScriptParameters naming(std::string_view program) {
  return ScriptParameters{
      .name = std::string(program), .identifier = identifierFor(program), .requestWord = ""};
}

}  // namespace

// The entries live as long as the program, which lets findCall keep a pointer to the one it
// matched.
std::span<const Shell> shells() { return kShells; }

// Sets no use line, since the command only leads to its shells. The help flag is bound to `help`,
// which must outlive the returned command.
Command completionCommand(std::string_view program, bool& help) {
  Command command{
      .name = std::string(kCompletionWord),
      .path = std::string(program) + " " + std::string(kCompletionWord),
      .shortDescription = "Generate the autocompletion script for the specified shell",
      .longDescription = "Generate the autocompletion script for " + std::string(program) +
                         " for the specified shell.\n"
                         "See each sub-command's help for details on how to use the generated script.\n",
  };
  command.flags.add(helpFlag(command.name, help));
  for (const Shell& shell : kShells) {
    command.subcommands.push_back(
        {.name = std::string(shell.name), .shortDescription = shellDescription(shell)});
  }
  // Subcommand lists are kept in name order, which the table does not follow: bash, zsh, fish,
  // powershell becomes bash, fish, powershell, zsh.
  std::sort(command.subcommands.begin(), command.subcommands.end(),
            [](const Subcommand& a, const Subcommand& b) { return a.name < b.name; });
  return command;
}

// The path doubles as the use line, for example "pelkor completion bash". Both flags write to the
// caller's variables, so these must outlive the command.
Command shellCommand(const Shell& shell, std::string_view program, bool& help, bool& noDescriptions) {
  const std::string path =
      std::string(program) + " " + std::string(kCompletionWord) + " " + std::string(shell.name);
  Command command{
      .name = std::string(shell.name),
      .path = path,
      .usage = path,
      .flagsInUsage = shell.flagsInUsage,
      .shortDescription = shellDescription(shell),
      .longDescription = renderScript(shell.howTo, naming(program)),
  };
  command.flags.add(boolFlag("no-descriptions", false, "disable completion descriptions", noDescriptions));
  command.flags.add(helpFlag(command.name, help));
  return command;
}

base::Status writeScript(const Shell& shell, std::string_view program, bool noDescriptions, int fd) {
  ScriptParameters parameters = naming(program);
  // The only effect of --no-descriptions: the script asks by the second request word, which
  // findCall turns into withoutDescriptions on each later request.
  parameters.requestWord = noDescriptions ? kRequestWordWithoutDescriptions : kRequestWord;
  if (base::writeAll(fd, shell.script(parameters))) return {};
  // errno must be read right after the failed write, before another call can change it.
  return base::fail(base::systemError("write completion script", errno));
}

}  // namespace cli
