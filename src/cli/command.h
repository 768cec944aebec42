// One of the program's commands as help and completion describe it: plain
// data, built for the run that needs it.
#pragma once

#include <string>
#include <vector>

#include "cli/flag_set.h"

namespace cli {

// A command below another one, as help lists it and completion offers it.
struct Subcommand {
  std::string name{};
  std::string shortDescription{};
};

struct Command {
  std::string name{};  // the word that calls it; the program's name for the program itself
  std::string path{};  // the words from the program's name down to this command
  // The use line help shows, before " [flags]"; empty when the command does
  // nothing but lead to its subcommands.
  std::string usage{};
  bool flagsInUsage = true;  // whether the use line ends in " [flags]"
  std::string shortDescription{};
  std::string longDescription{};
  FlagSet flags{};                        // the help flag among them
  std::vector<Subcommand> subcommands{};  // in name order, as help lists them and completion offers them
};

}  // namespace cli
