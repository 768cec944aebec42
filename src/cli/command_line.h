// The program's command line: its commands with their flags and texts, and
// the one place that decides what a command line asks for.
#pragma once

#include <functional>
#include <string>
#include <vector>

#include "base/environment.h"
#include "base/error.h"

namespace cli {

// What the command line says about the one notification to send, besides
// its message words.  The program's flag table fills it, defaults included.
struct SendOptions {
  std::string title;
  std::string priority;
  bool verbose = false;
};

using SendHandler =
    std::function<base::Status(const SendOptions& options, const std::vector<std::string>& messageWords)>;

// How a command line that did not fail ended.
enum class Ending {
  kDone,
  // A completion request could not append to the debug file it was asked to
  // keep: it wrote its own "Error: " line and stopped before its answer.  The
  // only ending with exit status 1.
  kDebugFileUnwritable,
};

// Parses the command line and does what it asks: help, a completion script, a completion
// request, or a send through `send`.  Help, scripts and completion answers go to `outputFd`,
// completion diagnostics to `errorFd`.  Returns parse errors (kind kInvalidInput, texts
// unchanged) and whatever `send` returned, unchanged; prints no failure itself.
[[nodiscard]] base::Result<Ending> runCommandLine(const std::vector<std::string>& args, int outputFd,
                                                  int errorFd, const base::EnvironmentLookup& environment,
                                                  const SendHandler& send);

}  // namespace cli
