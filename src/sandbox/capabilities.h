// A process started by root holds every capability, and with them could
// change the network, the clock or the kernel from inside a sandbox: a send
// gives them all up before its first connection.
#pragma once

#include <string>

namespace sandbox {

struct CapabilityOutcome {
  bool held = false;     // the process held a capability when asked
  bool dropped = false;  // it holds none now, in any set
  std::string reason;    // what could not be dropped, and why; empty otherwise
  bool outOfMemory = false;
};

// Empties the bounding set, the ambient set, and the effective, permitted and
// inheritable sets, for good.  A process that holds none (any user but root,
// as a rule) is left as it is: its bounding set cannot matter with
// no_new_privs set.  Never fails: what the kernel refuses is left and named.
[[nodiscard]] CapabilityOutcome dropCapabilities();

// "capabilities dropped", "no capabilities", or "capabilities: " and what was kept.
std::string describe(const CapabilityOutcome& outcome);

}  // namespace sandbox
