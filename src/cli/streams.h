// Where a run of the command line writes.
#pragma once

namespace cli {

// Help, completion scripts and completion answers go to `out`, completion
// diagnostics to `err`.  A failed run's error is the caller's to print.
struct Streams {
  int out = 1;
  int err = 2;
};

}  // namespace cli
