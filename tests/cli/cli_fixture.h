// A root command built like the program's own, and a way to execute any
// command with its output captured through real files.
#pragma once

#include <map>
#include <memory>
#include <string>
#include <vector>

#include "base/error.h"
#include "cli/command.h"

namespace clitest {

// What the root command's run handler saw.
struct RootRecord {
  std::string title;
  std::string priority;
  bool verbose = false;
  int calls = 0;
  std::vector<std::string> words;
};

// "pelkor [message]" with --title, --priority and --verbose, recording into `record`.
std::unique_ptr<cli::Command> newRoot(RootRecord& record);

struct Outcome {
  base::Error error;
  std::string out;
  std::string err;
  std::string errorText() const { return error ? error->Error() : std::string(); }
};

// Runs execute with standard output and error going to temporary files.
Outcome execute(cli::Command& command, const std::vector<std::string>& args,
                const std::map<std::string, std::string>& environment = {});

// A fresh root command executed once over args.
struct RootRun {
  RootRecord record;
  Outcome outcome;
};
RootRun runRoot(const std::vector<std::string>& args,
                const std::map<std::string, std::string>& environment = {});

// The arguments in brackets, for test traces.
std::string bracketed(const std::vector<std::string>& args);

// The twelve lines of the root command's help.
extern const char* const kRootHelp;

}  // namespace clitest
