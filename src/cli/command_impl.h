// The parser's own view of a command, shared by the files that search,
// run, describe and complete commands.
#pragma once

#include <functional>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "cli/command.h"
#include "cli/flag_set.h"

namespace cli {

// What one execute call hands down to the command it runs.
struct Invocation {
  Streams streams;
  const EnvironmentLookup& environment;
};

// A run handler that also sees its command and the invocation; the built-in
// completion commands need both.
using CommandRun = std::function<base::Error(Command& command, const std::vector<std::string>& args,
                                             const Invocation& invocation)>;
// Checks the positional arguments; null accepts any number.
using ArgumentRule = std::function<base::Error(const std::vector<std::string>& args)>;

struct Command::Impl {
  Command* self = nullptr;
  std::string use;
  std::string shortDescription;
  std::string longDescription;
  std::vector<std::string> aliases;
  FlagSet flags;
  CommandRun run;
  ArgumentRule argumentRule;
  bool hidden = false;
  bool flagParsingDisabled = false;  // every argument reaches the handler unchanged
  bool flagsInUseLine = true;

  Command* parent = nullptr;
  // In the order they were attached; a child may be attached for one run only.
  std::vector<Command*> children;
  std::vector<std::unique_ptr<Command>> ownedChildren;

  // The parser's help flag, added when a run picks this command.
  bool help = false;
  bool helpFlagAdded = false;

  // The use text up to its first space.
  std::string name() const;
  // The names from the root down, joined by single spaces.
  std::string commandPath() const;
  Command& root();
  bool answersTo(std::string_view word) const;
  Command* child(std::string_view word) const;
  bool runnable() const { return static_cast<bool>(run); }
  // Listed in help: not hidden, and runnable or with listed commands of its own.
  bool listed() const;
  bool hasListedChildren() const;
  // The listed subcommands in name order, as help and completion show them.
  std::vector<const Command*> listedChildren() const;

  void attach(Command& child);
  void detach(Command& child);  // the child stays alive
  void adopt(std::unique_ptr<Command> child);
  void addHelpFlag();
  void removeHelpFlag();
};

}  // namespace cli
