// A small command-line parser: commands with descriptions, bound flags, an
// argument rule, a run handler, help, and the built-in shell-completion
// commands.  The flags are declared once; parsing, help text and completion
// candidates all read the same declarations.
#pragma once

#include <functional>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "base/error.h"

namespace cli {

using RunHandler = std::function<base::Error(const std::vector<std::string>& args)>;
using EnvironmentLookup = std::function<std::string(std::string_view name)>;

// Where a run writes: help and completion output to `out`, completion
// diagnostics to `err`.  The parser never prints the error of a failed run.
struct Streams {
  int out = 1;
  int err = 2;
};

class Command {
 public:
  Command(std::string use, std::string shortDescription, std::string longDescription);
  ~Command();
  Command(const Command&) = delete;
  Command& operator=(const Command&) = delete;

  void addStringFlag(std::string name, std::string defaultValue, std::string help, std::string* target);
  void addBoolFlag(std::string name, bool defaultValue, std::string help, bool* target);
  void setRun(RunHandler handler);

  // Parses args and does what they ask: shows help, runs a completion command,
  // or calls the run handler with the positional arguments.  Returns null on
  // success, a parse error, or what the handler returned, unchanged.
  base::Error execute(const std::vector<std::string>& args, Streams streams,
                      const EnvironmentLookup& environment);

  // The parser's own view of the command (cli/command_impl.h).
  struct Impl;
  Impl& impl() { return *impl_; }
  const Impl& impl() const { return *impl_; }

 private:
  std::unique_ptr<Impl> impl_;
};

}  // namespace cli
