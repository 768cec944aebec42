// What the command line says about the one notification to send, besides
// its message words.  The program's flag table fills it.
#pragma once

#include <string>

namespace cli {

struct SendOptions {
  std::string title;
  std::string priority = "default";
  bool verbose = false;
};

}  // namespace cli
