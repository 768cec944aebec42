#include "sandbox/capabilities.h"

#include <linux/capability.h>
#include <sys/prctl.h>
#include <sys/syscall.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>

namespace sandbox {
namespace {

// The kernel's interface itself: a library for two calls is not worth its load.
struct CapabilitySets {
  __user_cap_data_struct data[_LINUX_CAPABILITY_U32S_3]{};
};

bool readSets(CapabilitySets& sets) {
  __user_cap_header_struct header{.version = _LINUX_CAPABILITY_VERSION_3, .pid = 0};
  return syscall(SYS_capget, &header, sets.data) == 0;
}

bool anyHeld(const CapabilitySets& sets) {
  for (const auto& word : sets.data) {
    if (word.effective != 0 || word.permitted != 0 || word.inheritable != 0) return true;
  }
  return false;
}

}  // namespace

CapabilityOutcome dropCapabilities() {
  CapabilitySets sets;
  CapabilityOutcome outcome{.held = false, .dropped = false, .reason = "", .outOfMemory = false};
  if (!readSets(sets)) {
    outcome.reason = std::string("capget: ") + std::strerror(errno);
    return outcome;
  }
  if (!anyHeld(sets)) return outcome;
  outcome.held = true;
  // The bounding set first: emptying it needs CAP_SETPCAP, still held.  The
  // kernel says EINVAL past the last capability it knows: one call each.
  for (unsigned long capability = 0;; ++capability) {
    if (prctl(PR_CAPBSET_DROP, capability, 0L, 0L, 0L) == 0) continue;
    if (errno != EINVAL) outcome.reason = std::string("bounding set kept: ") + std::strerror(errno);
    break;
  }
  // A kernel older than ambient capabilities has none to clear.
  prctl(PR_CAP_AMBIENT, PR_CAP_AMBIENT_CLEAR_ALL, 0L, 0L, 0L);
  __user_cap_header_struct header{.version = _LINUX_CAPABILITY_VERSION_3, .pid = 0};
  const CapabilitySets none;
  if (syscall(SYS_capset, &header, none.data) != 0) {
    outcome.outOfMemory = errno == ENOMEM;
    outcome.reason = std::string("capset: ") + std::strerror(errno);
    return outcome;
  }
  outcome.dropped = readSets(sets) && !anyHeld(sets) && outcome.reason.empty();
  return outcome;
}

std::string describe(const CapabilityOutcome& outcome) {
  if (outcome.dropped) return "capabilities dropped";
  if (!outcome.held && outcome.reason.empty()) return "no capabilities";
  return "capabilities: " + outcome.reason;
}

}  // namespace sandbox
