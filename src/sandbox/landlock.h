// Confines the calling process with Landlock, the kernel's unprivileged
// sandbox, as far as the running kernel allows.  Once applied it holds for
// the rest of the process and every thread it starts; files opened before
// stay usable as they were opened.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

namespace base {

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
};

// Sets no_new_privs, then restricts the process.  Never fails: a kernel
// without Landlock, or one that refuses it, leaves the process as it was and
// says why in the outcome; a single rule it refuses is left out and named.
[[nodiscard]] LandlockOutcome restrictProcess(const LandlockRules& rules);

// "landlock ABI 7, TCP ports restricted, abstract Unix sockets and signals
// scoped", "landlock ABI 3", each rule left out after it, or "none: " and the reason.
std::string describe(const LandlockOutcome& outcome);

}  // namespace base
