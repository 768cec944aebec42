// The sandbox's second layer: a system-call filter (seccomp, through
// libseccomp) that refuses what Landlock cannot express.  It is a deny list
// over a default of allow, so that a C library that starts using a new call
// keeps working; a refused call fails with an error number, never by killing
// the process.  libseccomp is opened with dlopen here, on the send path only.
#pragma once

#include <string>
#include <vector>

namespace base {

// What was applied, for a diagnostic line.
struct SyscallFilterOutcome {
  bool applied = false;
  int rules = 0;                     // the rules in force
  std::vector<std::string> leftOut;  // rules this kernel or libseccomp cannot take
  std::string reason;                // why no filter was applied; empty otherwise
};

// Refuses, from now on and for every thread: Unix sockets (socketpair stays),
// raw and packet sockets, MPTCP, listen, io_uring (whose operations pass by
// the filter), changes of modes, owners, extended attributes and times,
// execve and execveat, the terminal ioctls TIOCSTI and TIOCLINUX, ptrace and
// process_vm_*, opening files by handle, and signals to other processes.
// Needs no_new_privs (or root).  Never fails: without libseccomp, or when the
// kernel refuses the filter, nothing changes and the outcome says why.
[[nodiscard]] SyscallFilterOutcome restrictSystemCalls();

// "system-call filter: 41 rules", with "(left out: ...)" when some were, or
// "system-call filter: none: " and the reason.
std::string describe(const SyscallFilterOutcome& outcome);

}  // namespace base
