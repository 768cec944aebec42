#include "sandbox/syscall_filter.h"

#include <netinet/in.h>
#include <seccomp.h>
#include <sys/ioctl.h>
#include <sys/socket.h>
#include <unistd.h>

#include <cerrno>
#include <cstdint>
#include <cstring>
#include <memory>

#include "base/shared_library.h"

namespace base {
namespace {

// The libseccomp entry points in use; seccomp.h supplies types and constants only.
struct SeccompApi {
  scmp_filter_ctx (*init)(std::uint32_t defaultAction);
  int (*attributeSet)(scmp_filter_ctx context, scmp_filter_attr attribute, std::uint32_t value);
  int (*resolveName)(const char* name);
  int (*ruleAddArray)(scmp_filter_ctx context, std::uint32_t action, int call, unsigned int count,
                      const scmp_arg_cmp* comparisons);
  int (*load)(scmp_filter_ctx context);
  void (*release)(scmp_filter_ctx context);
};

constexpr std::uint64_t kSocketTypeMask = 0xF;  // SOCK_TYPE_MASK: the flags above it are not the type
// The kernel reads an ioctl's request as 32 bits: the upper half must not
// hide a TIOCSTI from a comparison of all 64.
constexpr std::uint64_t kIoctlRequestMask = 0xFFFFFFFF;
constexpr std::uint64_t kMptcp = 262;  // IPPROTO_MPTCP, which older headers lack

struct DenyRule {
  const char* call;
  int error;
  unsigned count;  // comparisons in use, all of which must hold
  scmp_arg_cmp comparisons[1];
};

constexpr scmp_arg_cmp kAny{};
constexpr scmp_arg_cmp argumentIs(unsigned argument, std::uint64_t value) {
  return {argument, SCMP_CMP_EQ, value, 0};
}
constexpr scmp_arg_cmp argumentMasked(unsigned argument, std::uint64_t mask, std::uint64_t value) {
  return {argument, SCMP_CMP_MASKED_EQ, mask, value};
}

// Everything but the signal rules, which name this process.  EACCES where
// the call is refused by policy as Landlock refuses a file, EPERM for the rest.
const DenyRule kDenied[] = {
    // A Unix socket reaches any local service, systemd's own among them; a
    // root run could ask it to start a program outside the sandbox.
    {"socket", EACCES, 1, {argumentIs(0, AF_UNIX)}},
    {"socket", EACCES, 1, {argumentIs(0, AF_PACKET)}},
    {"socket", EACCES, 1, {argumentMasked(1, kSocketTypeMask, SOCK_RAW)}},
    // Landlock's TCP rules do not cover MPTCP.
    {"socket", EACCES, 1, {argumentIs(2, kMptcp)}},
    // listen() on an unbound socket binds it without a bind() that Landlock could refuse.
    {"listen", EACCES, 0, {kAny}},
    {"io_uring_setup", EPERM, 0, {kAny}},
    {"chmod", EPERM, 0, {kAny}},
    {"fchmod", EPERM, 0, {kAny}},
    {"fchmodat", EPERM, 0, {kAny}},
    {"fchmodat2", EPERM, 0, {kAny}},
    {"chown", EPERM, 0, {kAny}},
    {"fchown", EPERM, 0, {kAny}},
    {"fchownat", EPERM, 0, {kAny}},
    {"lchown", EPERM, 0, {kAny}},
    {"setxattr", EPERM, 0, {kAny}},
    {"lsetxattr", EPERM, 0, {kAny}},
    {"fsetxattr", EPERM, 0, {kAny}},
    {"setxattrat", EPERM, 0, {kAny}},
    {"removexattr", EPERM, 0, {kAny}},
    {"lremovexattr", EPERM, 0, {kAny}},
    {"fremovexattr", EPERM, 0, {kAny}},
    {"removexattrat", EPERM, 0, {kAny}},
    {"utimensat", EPERM, 0, {kAny}},
    {"utimes", EPERM, 0, {kAny}},
    {"utime", EPERM, 0, {kAny}},
    {"futimesat", EPERM, 0, {kAny}},
    {"execve", EACCES, 0, {kAny}},
    {"execveat", EACCES, 0, {kAny}},
    // Typing into the terminal on a standard stream, which its shell reads later.
    {"ioctl", EPERM, 1, {argumentMasked(1, kIoctlRequestMask, TIOCSTI)}},
    {"ioctl", EPERM, 1, {argumentMasked(1, kIoctlRequestMask, TIOCLINUX)}},
#if !defined(__SANITIZE_ADDRESS__)
    // LeakSanitizer stops the threads with ptrace for its check at exit.
    {"ptrace", EPERM, 0, {kAny}},
#endif
    {"process_vm_readv", EPERM, 0, {kAny}},
    {"process_vm_writev", EPERM, 0, {kAny}},
    // As root, a file handle opens any file, past Landlock's rules.
    {"open_by_handle_at", EPERM, 0, {kAny}},
    {"pidfd_send_signal", EPERM, 0, {kAny}},
    {"tkill", EPERM, 0, {kAny}},
};

// Signals go to this process only: the first argument names the target.
constexpr const char* kSignalCalls[] = {"kill", "tgkill", "rt_sigqueueinfo", "rt_tgsigqueueinfo"};

struct Context {
  const SeccompApi* api;
  scmp_filter_ctx filter;
  ~Context() {
    if (filter != nullptr) api->release(filter);
  }
};

SyscallFilterOutcome none(std::string reason) {
  return SyscallFilterOutcome{.applied = false, .rules = 0, .leftOut = {}, .reason = std::move(reason)};
}

// A rule this libseccomp or this architecture does not know is left out; the rest still apply.
void addRule(const SeccompApi& api, scmp_filter_ctx filter, const char* call, int error, unsigned count,
             const scmp_arg_cmp* comparisons, SyscallFilterOutcome& outcome) {
  const int number = api.resolveName(call);
  if (number < 0 || api.ruleAddArray(filter, SCMP_ACT_ERRNO(static_cast<std::uint32_t>(error)), number, count,
                                     comparisons) != 0) {
    outcome.leftOut.emplace_back(call);
    return;
  }
  ++outcome.rules;
}

}  // namespace

SyscallFilterOutcome restrictSystemCalls() {
  const Result<void*> library = openSharedLibrary("libseccomp.so.2", "libseccomp");
  if (!library) return none(library.error().message);
  SeccompApi api{};
  if (!resolve(*library, "seccomp_init", api.init) ||
      !resolve(*library, "seccomp_attr_set", api.attributeSet) ||
      !resolve(*library, "seccomp_syscall_resolve_name", api.resolveName) ||
      !resolve(*library, "seccomp_rule_add_array", api.ruleAddArray) ||
      !resolve(*library, "seccomp_load", api.load) || !resolve(*library, "seccomp_release", api.release)) {
    return none("load libseccomp: a required function is missing");
  }
  const Context context{&api, api.init(SCMP_ACT_ALLOW)};
  if (context.filter == nullptr) return none("seccomp_init failed");
  // A call made for another architecture (x32, or i386 through int 0x80)
  // would pass by every rule: it fails instead, with ENOSYS, as on a kernel without it.
  if (api.attributeSet(context.filter, SCMP_FLTATR_ACT_BADARCH, SCMP_ACT_ERRNO(ENOSYS)) != 0)
    return none("seccomp: cannot refuse other architectures");
  // A filter otherwise turns on the processor's speculative store bypass
  // mitigation for the process, which slows the TLS handshake by several per
  // cent; it guards code that a sandbox keeps from data in the same process,
  // and here code that runs in the process can read the token anyway.  An
  // older libseccomp without the switch keeps the mitigation.
  api.attributeSet(context.filter, SCMP_FLTATR_CTL_SSB, 1);
  SyscallFilterOutcome outcome{.applied = true, .rules = 0, .leftOut = {}, .reason = ""};
  for (const DenyRule& rule : kDenied) {
    addRule(api, context.filter, rule.call, rule.error, rule.count, rule.comparisons, outcome);
  }
  const scmp_arg_cmp otherProcess{0, SCMP_CMP_NE, static_cast<std::uint64_t>(getpid()), 0};
  for (const char* call : kSignalCalls) addRule(api, context.filter, call, EPERM, 1, &otherProcess, outcome);
  if (const int error = api.load(context.filter); error != 0)
    return none(std::string("seccomp: ") + std::strerror(-error));
  return outcome;
}

std::string describe(const SyscallFilterOutcome& outcome) {
  if (!outcome.applied) return "system-call filter: none: " + outcome.reason;
  std::string text = "system-call filter: " + std::to_string(outcome.rules) + " rules";
  if (!outcome.leftOut.empty()) {
    text += " (left out: ";
    for (std::size_t i = 0; i < outcome.leftOut.size(); ++i) text += (i ? ", " : "") + outcome.leftOut[i];
    text += ")";
  }
  return text;
}

}  // namespace base
