// The Landlock ABI of the running kernel, asked of the kernel itself rather
// than of the code under test: what a send may do depends on it.
#pragma once

#include <sys/syscall.h>
#include <unistd.h>

namespace testsupport {

// 0 without Landlock.  From 4 on, a send may connect only to the ports it
// needs, so a redirect to another port is refused.
inline int landlockAbi() {
  constexpr long kCreateRuleset = 444;  // landlock_create_ruleset, the same number on every architecture
  constexpr unsigned kVersion = 1;      // LANDLOCK_CREATE_RULESET_VERSION
  const long abi = syscall(kCreateRuleset, nullptr, 0, kVersion);
  return abi < 0 ? 0 : static_cast<int>(abi);
}

}  // namespace testsupport
