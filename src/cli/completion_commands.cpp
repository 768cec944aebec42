/*
 * Looks at the arguments of one run and hangs on the root command just the completion commands
 * that run needs. The constructor finds the command word, builds the request command or the
 * "completion" tree, and keeps ownership while the root gets a reference; the destructor takes
 * them off again, so the root must outlive the object. Every shell command binds its flag to the
 * same `noDescriptions_`, and its run handler reads that value to pick the request word before it
 * renders and writes the script.
 */
#include "cli/completion_commands.h"

#include <cerrno>

#include "base/output.h"
#include "cli/command_impl.h"
#include "cli/command_search.h"
#include "cli/completion_request.h"
#include "cli/completion_scripts.h"

namespace cli {
namespace {

// Both the name the command is built with and the word looked for in the arguments, so the two
// cannot drift apart.
constexpr const char* kCompletionWord = "completion";

// `script` is a plain function pointer, which lets the table be constexpr; the script text itself
// is produced when a command runs.
struct Shell {
  const char* name;
  std::string (*script)(const ScriptParameters&);
  bool flagsInUseLine;
  // How to install the script; "{{name}}" is the program.
  const char* howTo;
};

// Static storage matters here: the run handlers keep references to these rows long after the loop
// that built them has ended.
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

std::string identifierFor(std::string name) {
  for (char& c : name) {
    // The result becomes part of shell function names such as `__{{id}}_debug`: "my-tool:x" gives
    // "my_tool_x". Other characters pass through unchanged.
    if (c == '-' || c == ':') c = '_';
  }
  return name;
}

std::unique_ptr<Command> newShellCommand(const Shell& shell, const std::string& program,
                                         bool& noDescriptions) {
  // The request word stays empty because the flag that decides it has not been parsed yet; the
  // how-to texts use no placeholder but "{{name}}", so rendering them does not need it.
  const ScriptParameters naming{.name = program, .identifier = identifierFor(program), .requestWord = ""};
  auto command = std::make_unique<Command>(
      shell.name, std::string("Generate the autocompletion script for ") + shell.name,
      renderScript(shell.howTo, naming));
  command->addBoolFlag("no-descriptions", false, "disable completion descriptions", &noDescriptions);
  Command::Impl& impl = command->impl();
  // `naming` is captured by copy since it is a local, while `noDescriptions` is captured by
  // reference so that the handler sees the value parsing leaves in it.
  impl.flagsInUseLine = shell.flagsInUseLine;
  // Words after the shell name are ignored.
  impl.run = [&shell, naming, &noDescriptions](Command&, const std::vector<std::string>&,
                                               const Invocation& invocation) -> base::Error {
    ScriptParameters parameters = naming;
    // Works on a copy of `naming`, made for this run. With --no-descriptions the generated script
    // sends "__completeNoDesc" every time it asks, otherwise "__complete": the choice is fixed in
    // the script, not made at each completion.
    parameters.requestWord = noDescriptions ? kRequestWordWithoutDescriptions : kRequestWord;
    if (base::writeAll(invocation.streams.out, shell.script(parameters))) return nullptr;
    // `errno` still belongs to the failed write, because the script was rendered before writing
    // began; put no other call between the two.
    return base::newSystemError("write completion script", errno);
  };
  return command;
}

std::unique_ptr<Command> newCompletionCommand(const std::string& program, bool& noDescriptions) {
  auto completion = std::make_unique<Command>(
      kCompletionWord, "Generate the autocompletion script for the specified shell",
      "Generate the autocompletion script for " + program +
          " for the specified shell.\n"
          "See each sub-command's help for details on how to use the generated script.\n");
  // No run handler: without a shell name the command shows its help.
  for (const Shell& shell : kShells)
    completion->impl().adopt(newShellCommand(shell, program, noDescriptions));
  return completion;
}

}  // namespace

CompletionCommands::CompletionCommands(Command& root, const std::vector<std::string>& args) : root_(root) {
  const auto position = commandWordPosition(root, args);
  if (!position) return;
  const std::string& word = args[*position];
  const bool request = word == kRequestWord || word == kRequestWordWithoutDescriptions;
  // A child of the same name that the root already has takes precedence, and then nothing is built
  // or attached for the request.
  if (request && root.impl().child(word) == nullptr) {
    request_ = newRequestCommand(word == kRequestWordWithoutDescriptions);
    root.impl().attach(*request_);
  }
  // Completing a word after "completion" needs the command to be there,
  // but completing the first word never offers it.
  std::vector<std::string> requestArgs = args;
  // Without the request word the copy holds the line being completed. For {"__complete",
  // "completion", "ba"} it becomes {"completion", "ba"}: two words, the first finished, so the
  // command is attached. For {"__complete", "comp"} one word is left, which is still being typed,
  // so it is not.
  requestArgs.erase(requestArgs.begin() + static_cast<std::ptrdiff_t>(*position));
  const bool completingBelowIt = request && requestArgs.size() > 1 && requestArgs[0] == kCompletionWord;
  if ((word == kCompletionWord || completingBelowIt) && root.impl().child(kCompletionWord) == nullptr) {
    completion_ = newCompletionCommand(root.impl().name(), noDescriptions_);
    root.impl().attach(*completion_);
  }
}

CompletionCommands::~CompletionCommands() {
  // Detaching has to come first: the members free the commands once this body ends, and the root
  // would be left with references to destroyed objects. Either pointer may be null when the run
  // did not call for that command.
  if (completion_) root_.impl().detach(*completion_);
  if (request_) root_.impl().detach(*request_);
}

}  // namespace cli
