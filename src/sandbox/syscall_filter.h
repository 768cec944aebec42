// The sandbox's second layer: a system-call filter (seccomp, through
// libseccomp) that refuses what Landlock cannot express.  It is a deny list
// over a default of allow, so that a C library that starts using a new call
// keeps working; a refused call fails with an error number, never by killing
// the process.  libseccomp is opened with dlopen here, on the send path only;
// it compiles the rules that compare arguments, and the calls refused outright
// are matched by number ahead of its program.
#pragma once

#include <sys/types.h>

#include <cstdint>
#include <string>
#include <vector>

#include "base/error.h"

namespace sandbox {

// What was applied, for a diagnostic line.
struct SyscallFilterOutcome {
  bool applied = false;
  int rules = 0;                     // the rules in force
  std::vector<std::string> leftOut;  // rules this kernel or libseccomp cannot take
  std::string reason;                // why no filter was applied; empty otherwise
  // Nothing was applied because memory or address space ran out (libseccomp
  // could not be mapped, or an allocation failed), not for want of a feature.
  bool outOfMemory = false;
};

// Refuses, from now on and for every thread of the process (thread sync):
//  - sockets of any family but IPv4, IPv6 and route netlink (socketpair
//    stays); raw and SOCK_PACKET sockets of IPv4 and IPv6, and MPTCP;
//  - listen, io_uring (whose operations pass by the filter);
//  - changes of modes, owners, extended attributes and times;
//  - execve and execveat; the terminal ioctls TIOCSTI and TIOCLINUX;
//  - ptrace and process_vm_*, opening files by handle, signals to other processes;
//  - the kernel keyrings, bpf, perf_event_open, userfaultfd, unshare, setns,
//    clone with a namespace flag, clone3 (ENOSYS: the C library falls back to
//    clone, whose flags a filter can see), SysV IPC, vhangup;
//  - loading modules, rebooting and kexec, swap, setting the clock, raw I/O,
//    mounting, obsolete calls, CPU emulation, acct, quotactl and syslog.
// Every comparison holds for the 32 bits the kernel reads of an int argument,
// whatever the upper half of the register holds.
// Where the C library makes sockets through socketcall (i386, s390, s390x),
// whose arguments a filter cannot see, the socket rules are left out there.
// Needs no_new_privs (or root).  Never fails: without libseccomp, or when the
// kernel refuses the filter, nothing changes and the outcome says why.
[[nodiscard]] SyscallFilterOutcome restrictSystemCalls();

// The filter restrictSystemCalls would load on `architecture` (a libseccomp
// token, SCMP_ARCH_X86_64, SCMP_ARCH_S390X, ...), with the signal rules naming
// process `self`, as the classic BPF program that restrictSystemCalls loads
// (the calls refused by number, then what libseccomp writes out), in that
// architecture's byte order; nothing is loaded.  Fails when libseccomp
// cannot be opened or does not know the architecture.
[[nodiscard]] base::Result<std::string> syscallFilterProgram(std::uint32_t architecture, pid_t self);

// "system-call filter: 41 rules", with "(left out: ...)" when some were, or
// "system-call filter: none: " and the reason.
std::string describe(const SyscallFilterOutcome& outcome);

}  // namespace sandbox
