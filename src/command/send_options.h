// What the command line says about the one notification to send, besides
// its message words.  The flag table in root_command.cpp fills it.
#pragma once

#include <string>

namespace command {

struct SendOptions {
  std::string title;
  std::string priority = "default";
  bool verbose = false;
};

}  // namespace command
