// The program's command line run through cli::runCommandLine with a send
// handler that records what it is given, and output captured through real
// files.
#pragma once

#include <map>
#include <string>
#include <vector>

#include "base/error.h"
#include "cli/command_line.h"

namespace testsupport {

// What the send handler saw.
struct RootRecord {
  cli::SendOptions options;  // of the last call
  int calls = 0;
  std::vector<std::string> words;
};

// A send handler that records into `record` and succeeds.
cli::SendHandler recordingSend(RootRecord& record);

struct Outcome {
  base::Result<cli::Ending> status;
  std::string out;
  std::string err;
  std::string errorText() const { return status ? std::string() : status.error().message; }
};

// Runs runCommandLine with standard output and error captured.
Outcome run(const std::vector<std::string>& args, const cli::SendHandler& send,
            const std::map<std::string, std::string>& environment = {});

// One run with a recording send handler.
struct RootRun {
  RootRecord record;
  Outcome outcome;
};
RootRun runRoot(const std::vector<std::string>& args,
                const std::map<std::string, std::string>& environment = {});

// The arguments in brackets, for test traces.
std::string bracketed(const std::vector<std::string>& args);

// The twelve lines of the program's help.
extern const char* const kRootHelp;

}  // namespace testsupport
