// The built-in completion commands: "completion" with one command per shell,
// and the hidden request.  They exist only in the runs that call them.
#pragma once

#include <memory>
#include <string>
#include <vector>

#include "cli/command.h"

namespace cli {

// Attaches to `root` the completion commands that `args` call for, and
// detaches them again when the run is over.
class CompletionCommands {
 public:
  CompletionCommands(Command& root, const std::vector<std::string>& args);
  ~CompletionCommands();
  CompletionCommands(const CompletionCommands&) = delete;
  CompletionCommands& operator=(const CompletionCommands&) = delete;

 private:
  Command& root_;
  std::unique_ptr<Command> request_;
  std::unique_ptr<Command> completion_;
  bool noDescriptions_ = false;  // bound to every shell command's --no-descriptions
};

}  // namespace cli
