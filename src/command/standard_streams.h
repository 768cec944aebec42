// The standard streams as the run found them.
#pragma once

namespace command {

// The command line below the front end is handed only the two it writes to.
struct StandardStreams {
  int input = 0;
  int output = 1;
  int error = 2;
  // A terminal or the null device: never read for the message.
  bool inputIsCharDevice = false;
};

}  // namespace command
