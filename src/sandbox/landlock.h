// Confines the calling process with Landlock, the kernel's unprivileged
// sandbox, as far as the running kernel allows.  Once applied it holds for
// the rest of the process and every thread it starts, but not for a thread
// that runs already: the outcome says how many there were.  Files opened
// before stay usable as they were opened.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

namespace sandbox {

struct LandlockRules {
  // Files and directory trees that stay readable; a path that does not exist
  // is skipped.  Everything else is neither readable, writable nor executable,
  // and nothing can be created, removed, renamed or linked anywhere.
  std::vector<std::string> readable;
  // The only TCP ports a connection may go to (where the kernel can tell
  // ports apart); nothing may bind a TCP port then.  None: connections are
  // left as they are.
  std::optional<std::vector<std::uint16_t>> connectPorts;
};

// What was applied, for a diagnostic line.
struct LandlockOutcome {
  int abi = 0;  // the Landlock ABI in force; 0 when nothing was applied
  bool portsRestricted = false;
  bool scoped = false;                 // abstract Unix sockets and signals kept inside (ABI 6 and later)
  std::vector<std::string> leftOut{};  // rules the kernel refused, and why
  std::string reason{};                // why nothing was applied; empty otherwise
  // The threads of the process when it was restricted: those but the caller
  // stay unconfined.  0 when they could not be counted.
  int threads = 0;
  // Nothing was applied because the kernel had no memory for it.
  bool outOfMemory = false;
};

// Sets no_new_privs, then restricts the process.  Never fails: a kernel
// without Landlock, or one that refuses it, leaves the process as it was and
// says why in the outcome; a single rule it refuses is left out and named.
[[nodiscard]] LandlockOutcome restrictProcess(const LandlockRules& rules);

// "landlock ABI 7, TCP ports restricted, abstract Unix sockets and signals
// scoped, the only thread", "landlock ABI 3, 1 thread of 3", each rule left
// out after it, or "none: " and the reason.
std::string describe(const LandlockOutcome& outcome);

}  // namespace sandbox
