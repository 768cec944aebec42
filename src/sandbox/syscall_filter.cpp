#include "sandbox/syscall_filter.h"

#include <linux/audit.h>
#include <linux/filter.h>
#include <linux/netlink.h>
#include <linux/seccomp.h>
#include <netinet/in.h>
#include <sched.h>
#include <seccomp.h>
#include <sys/ioctl.h>
#include <sys/mman.h>
#include <sys/prctl.h>
#include <sys/socket.h>
#include <sys/syscall.h>
#include <unistd.h>

#include <array>
#include <cerrno>
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <initializer_list>

#include "base/file_descriptor.h"
#include "base/shared_library.h"

namespace sandbox {
namespace {

// The libseccomp entry points in use; seccomp.h supplies types and constants only.
struct SeccompApi {
  scmp_filter_ctx (*init)(std::uint32_t defaultAction);
  int (*attributeSet)(scmp_filter_ctx context, scmp_filter_attr attribute, std::uint32_t value);
  int (*resolveName)(std::uint32_t architecture, const char* name);
  int (*ruleAddArray)(scmp_filter_ctx context, std::uint32_t action, int call, unsigned int count,
                      const scmp_arg_cmp* comparisons);
  void (*release)(scmp_filter_ctx context);
  std::uint32_t (*nativeArchitecture)();
  int (*architectureAdd)(scmp_filter_ctx context, std::uint32_t architecture);
  int (*architectureRemove)(scmp_filter_ctx context, std::uint32_t architecture);
  int (*exportBpf)(scmp_filter_ctx context, int fd);
};

struct Opened {
  SeccompApi api{};
  std::string reason;  // empty when the library and every function are there
  bool outOfMemory = false;
};

// Opened once: the tests build filters for many architectures.
const Opened& openSeccomp() {
  static const Opened kOpened = [] {
    Opened result;
    const auto library = base::openLibrary("libseccomp.so.2", "libseccomp");
    if (!library) {
      result.reason = library.error().error.message;
      result.outOfMemory = library.error().outOfMemory;
      return result;
    }
    SeccompApi& api = result.api;
    if (!base::resolve(*library, "seccomp_init", api.init) ||
        !base::resolve(*library, "seccomp_attr_set", api.attributeSet) ||
        !base::resolve(*library, "seccomp_syscall_resolve_name_arch", api.resolveName) ||
        !base::resolve(*library, "seccomp_rule_add_array", api.ruleAddArray) ||
        !base::resolve(*library, "seccomp_release", api.release) ||
        !base::resolve(*library, "seccomp_arch_native", api.nativeArchitecture) ||
        !base::resolve(*library, "seccomp_arch_add", api.architectureAdd) ||
        !base::resolve(*library, "seccomp_arch_remove", api.architectureRemove) ||
        !base::resolve(*library, "seccomp_export_bpf", api.exportBpf)) {
      result.reason = "load libseccomp: a required function is missing";
    }
    return result;
  }();
  return kOpened;
}

// The kernel reads an int argument (a socket's family, type and protocol, an
// ioctl's request, a pid) as 32 bits: the upper half of the register must not
// hide a value from a comparison, so every one is made on the lower 32 bits.
constexpr std::uint64_t kLow32 = 0xFFFFFFFF;
constexpr std::uint64_t kSocketTypeMask = 0xF;  // SOCK_TYPE_MASK: the flags above it are not the type
constexpr std::uint64_t kMptcp = 262;           // IPPROTO_MPTCP, which older headers lack

constexpr scmp_arg_cmp argumentIs(unsigned argument, std::uint64_t value) {
  return {argument, SCMP_CMP_MASKED_EQ, kLow32, value};
}
constexpr scmp_arg_cmp argumentMasked(unsigned argument, std::uint64_t mask, std::uint64_t value) {
  return {argument, SCMP_CMP_MASKED_EQ, mask, value};
}
// The flag `bit` set.
constexpr scmp_arg_cmp argumentHas(unsigned argument, std::uint64_t bit) {
  return {argument, SCMP_CMP_MASKED_EQ, bit, bit};
}

struct DenyRule {
  const char* call;
  int error;
  std::array<scmp_arg_cmp, 2> comparisons{};
  unsigned count = 0;  // comparisons in use, all of which must hold
};

DenyRule refuse(const char* call, int error) { return {.call = call, .error = error}; }
DenyRule refuse(const char* call, int error, scmp_arg_cmp first) {
  return {.call = call, .error = error, .comparisons = {first, {}}, .count = 1};
}
DenyRule refuse(const char* call, int error, scmp_arg_cmp first, scmp_arg_cmp second) {
  return {.call = call, .error = error, .comparisons = {first, second}, .count = 2};
}

// Calls no send makes, refused outright.  EACCES where the call is refused by
// policy as Landlock refuses a file, EPERM for the rest.
constexpr std::pair<const char*, int> kRefused[] = {
    // listen() on an unbound socket binds it without a bind() that Landlock could refuse.
    {"listen", EACCES},
    {"io_uring_setup", EPERM},
    {"chmod", EPERM},
    {"fchmod", EPERM},
    {"fchmodat", EPERM},
    {"fchmodat2", EPERM},
    {"chown", EPERM},
    {"chown32", EPERM},
    {"fchown", EPERM},
    {"fchown32", EPERM},
    {"fchownat", EPERM},
    {"lchown", EPERM},
    {"lchown32", EPERM},
    {"setxattr", EPERM},
    {"lsetxattr", EPERM},
    {"fsetxattr", EPERM},
    {"setxattrat", EPERM},
    {"removexattr", EPERM},
    {"lremovexattr", EPERM},
    {"fremovexattr", EPERM},
    {"removexattrat", EPERM},
    {"utimensat", EPERM},
    {"utimensat_time64", EPERM},
    {"utimes", EPERM},
    {"utime", EPERM},
    {"futimesat", EPERM},
    {"execve", EACCES},
    {"execveat", EACCES},
#if !defined(__SANITIZE_ADDRESS__)
    // LeakSanitizer stops the threads with ptrace for its check at exit.
    {"ptrace", EPERM},
#endif
    {"process_vm_readv", EPERM},
    {"process_vm_writev", EPERM},
    // As root, a file handle opens any file, past Landlock's rules.
    {"open_by_handle_at", EPERM},
    {"pidfd_send_signal", EPERM},
    {"tkill", EPERM},
    // The kernel's keyrings hold Kerberos tickets, file-system and network-share keys.
    {"add_key", EPERM},
    {"request_key", EPERM},
    {"keyctl", EPERM},
    {"bpf", EPERM},
    {"perf_event_open", EPERM},
    {"userfaultfd", EPERM},
    // A new namespace, of any kind: with a user namespace, capabilities again.
    {"unshare", EPERM},
    {"setns", EPERM},
    // SysV IPC: another user's segment, for root; a queue or segment that outlives the run.
    {"shmget", EPERM},
    {"shmat", EPERM},
    {"shmdt", EPERM},
    {"shmctl", EPERM},
    {"msgget", EPERM},
    {"msgsnd", EPERM},
    {"msgrcv", EPERM},
    {"msgctl", EPERM},
    {"semget", EPERM},
    {"semop", EPERM},
    {"semtimedop", EPERM},
    {"semtimedop_time64", EPERM},
    {"semctl", EPERM},
    {"ipc", EPERM},
    // Hanging up the terminal kills the shell that started the run.
    {"vhangup", EPERM},
    // systemd's groups @module, @reboot, @swap, @clock, @raw-io, @mount,
    // @obsolete and @cpu-emulation (as of systemd 252), and a few more.
    {"delete_module", EPERM},
    {"finit_module", EPERM},
    {"init_module", EPERM},
    {"kexec_file_load", EPERM},
    {"kexec_load", EPERM},
    {"reboot", EPERM},
    {"swapoff", EPERM},
    {"swapon", EPERM},
    {"adjtimex", EPERM},
    {"clock_adjtime", EPERM},
    {"clock_adjtime64", EPERM},
    {"clock_settime", EPERM},
    {"clock_settime64", EPERM},
    {"settimeofday", EPERM},
    {"ioperm", EPERM},
    {"iopl", EPERM},
    {"pciconfig_iobase", EPERM},
    {"pciconfig_read", EPERM},
    {"pciconfig_write", EPERM},
    {"s390_pci_mmio_read", EPERM},
    {"s390_pci_mmio_write", EPERM},
    {"chroot", EPERM},
    {"fsconfig", EPERM},
    {"fsmount", EPERM},
    {"fsopen", EPERM},
    {"fspick", EPERM},
    {"mount", EPERM},
    {"mount_setattr", EPERM},
    {"move_mount", EPERM},
    {"open_tree", EPERM},
    {"pivot_root", EPERM},
    {"umount", EPERM},
    {"umount2", EPERM},
    {"_sysctl", EPERM},
    {"afs_syscall", EPERM},
    {"bdflush", EPERM},
    {"break", EPERM},
    {"create_module", EPERM},
    {"ftime", EPERM},
    {"get_kernel_syms", EPERM},
    {"getpmsg", EPERM},
    {"gtty", EPERM},
    {"idle", EPERM},
    {"lock", EPERM},
    {"mpx", EPERM},
    {"prof", EPERM},
    {"profil", EPERM},
    {"putpmsg", EPERM},
    {"query_module", EPERM},
    {"security", EPERM},
    {"sgetmask", EPERM},
    {"ssetmask", EPERM},
    {"stime", EPERM},
    {"stty", EPERM},
    {"sysfs", EPERM},
    {"tuxcall", EPERM},
    {"ulimit", EPERM},
    {"uselib", EPERM},
    {"ustat", EPERM},
    {"vserver", EPERM},
    {"modify_ldt", EPERM},
    {"subpage_prot", EPERM},
    {"switch_endian", EPERM},
    {"vm86", EPERM},
    {"vm86old", EPERM},
    {"acct", EPERM},
    {"quotactl", EPERM},
    {"quotactl_fd", EPERM},
    {"syslog", EPERM},
};

// Appends the (mask, value) pairs whose matches together are exactly the
// values outside `allowed` among those whose first `fixed` of 32 bits are
// those of `prefix`: the block is halved until a half holds none of them.
void coverOutside(std::initializer_list<std::uint32_t> allowed, std::uint32_t prefix, int fixed,
                  std::vector<std::pair<std::uint32_t, std::uint32_t>>& cover) {
  const std::uint32_t mask = fixed == 0 ? 0 : ~std::uint32_t{0} << (32 - fixed);
  bool holdsAllowed = false;
  for (const std::uint32_t value : allowed) holdsAllowed = holdsAllowed || (value & mask) == prefix;
  if (!holdsAllowed) {
    cover.emplace_back(mask, prefix);
    return;
  }
  if (fixed == 32) return;
  const std::uint32_t bit = std::uint32_t{1} << (31 - fixed);
  coverOutside(allowed, prefix, fixed + 1, cover);
  coverOutside(allowed, prefix | bit, fixed + 1, cover);
}

// glibc makes sockets through socketcall here, whose arguments sit in memory
// where a filter cannot read them; libseccomp would turn a socket rule with
// comparisons into one that refuses every socket.
bool socketsThroughSocketcall(std::uint32_t architecture) {
  return architecture == SCMP_ARCH_X86 || architecture == SCMP_ARCH_S390 || architecture == SCMP_ARCH_S390X;
}

// The socket rules, where a filter can see socket's arguments.
void addSocketRules(std::vector<DenyRule>& rules) {
  // The families a send makes sockets of: IPv4 and IPv6, and netlink, through
  // which the C library's address lookup reads the interfaces' addresses.
  // Every other is refused: a Unix socket reaches any local service,
  // systemd's own among them, which a root run could ask to start a program
  // outside the sandbox; a packet socket sees and forges any traffic.
  // The families from 0 to 63 but these, in a few masked comparisons; every
  // family from 64 up, and any value with a bit set in the upper half of the
  // register, in one comparison on the whole register (no C library passes
  // such a value, and a rule that refuses more than the kernel reads is sound).
  std::vector<std::pair<std::uint32_t, std::uint32_t>> cover;
  constexpr int kFamilyBits = 6;
  coverOutside({AF_INET, AF_INET6, AF_NETLINK}, 0, 32 - kFamilyBits, cover);
  for (const auto& [mask, value] : cover)
    rules.push_back(refuse("socket", EACCES, argumentMasked(0, mask, value)));
  rules.push_back(refuse("socket", EACCES, {0, SCMP_CMP_GT, (1U << kFamilyBits) - 1, 0}));
  // Netlink for reading the routes and addresses alone: no firewall, audit or
  // xfrm.  An inequality on the whole register refuses more than the 32 bits
  // the kernel reads, never less.
  rules.push_back(refuse("socket", EACCES, argumentIs(0, AF_NETLINK), {2, SCMP_CMP_NE, NETLINK_ROUTE, 0}));
  for (const std::uint64_t family : {AF_INET, AF_INET6}) {
    rules.push_back(
        refuse("socket", EACCES, argumentIs(0, family), argumentMasked(1, kSocketTypeMask, SOCK_RAW)));
    rules.push_back(
        refuse("socket", EACCES, argumentIs(0, family), argumentMasked(1, kSocketTypeMask, SOCK_PACKET)));
  }
  // Landlock's TCP rules do not cover MPTCP.
  rules.push_back(refuse("socket", EACCES, argumentIs(2, kMptcp)));
}

std::vector<DenyRule> denyRules(std::uint32_t architecture, pid_t self) {
  std::vector<DenyRule> rules;
  if (!socketsThroughSocketcall(architecture)) addSocketRules(rules);
  for (const auto& [call, error] : kRefused) rules.push_back(refuse(call, error));
  // Typing into the terminal on a standard stream, which its shell reads later.
  rules.push_back(refuse("ioctl", EPERM, argumentIs(1, TIOCSTI)));
  rules.push_back(refuse("ioctl", EPERM, argumentIs(1, TIOCLINUX)));
  // A new namespace through clone; threads and the resolver's helper are
  // started without these flags.  s390 passes the flags second.  clone3's
  // flags are in memory: it fails as on an older kernel, and the C library
  // falls back to clone.
  const unsigned flagsArgument = architecture == SCMP_ARCH_S390 || architecture == SCMP_ARCH_S390X ? 1 : 0;
  for (const std::uint64_t flag : {CLONE_NEWNS, CLONE_NEWCGROUP, CLONE_NEWUTS, CLONE_NEWIPC, CLONE_NEWUSER,
                                   CLONE_NEWPID, CLONE_NEWNET}) {
    rules.push_back(refuse("clone", EPERM, argumentHas(flagsArgument, flag)));
  }
  rules.push_back(refuse("clone3", ENOSYS));
  // Signals go to this process only: the first argument names the target.
  // An inequality on the whole register refuses a pid with anything in its
  // upper half as well, so it holds for the 32 bits the kernel reads.
  const scmp_arg_cmp otherProcess{0, SCMP_CMP_NE, static_cast<std::uint64_t>(self), 0};
  for (const char* call : {"kill", "tgkill", "rt_sigqueueinfo", "rt_tgsigqueueinfo"}) {
    rules.push_back(refuse(call, EPERM, otherProcess));
  }
  return rules;
}

struct Context {
  Context(const SeccompApi* api, scmp_filter_ctx filter) : api(api), filter(filter) {}
  ~Context() {
    if (filter != nullptr) api->release(filter);
  }
  Context(const Context&) = delete;
  Context& operator=(const Context&) = delete;
  const SeccompApi* api;
  scmp_filter_ctx filter;
};

SyscallFilterOutcome none(std::string reason, bool outOfMemory = false) {
  return SyscallFilterOutcome{
      .applied = false, .rules = 0, .leftOut = {}, .reason = std::move(reason), .outOfMemory = outOfMemory};
}

// A call refused outright, by its number on the filter's architecture.
struct Refusal {
  std::uint32_t number;
  std::uint32_t action;
};

// What build() leaves beside libseccomp's context.
struct Built {
  std::vector<Refusal> refusals;
  unsigned loadFlags = 0;  // SECCOMP_FILTER_FLAG_*, as libseccomp would have loaded it
};

// Builds the filter for `architecture`: the calls refused outright by their
// own numbers into `refusals`, the rest into `filter`.  libseccomp's cost
// grows with every call it is given, some ten thousand instructions each,
// while a refusal by number is two instructions of a program made here.  A
// rule for a call that this architecture does not have is no rule; one for a
// call this libseccomp does not know, or cannot take, is left out and named;
// the rest still apply.
SyscallFilterOutcome build(const SeccompApi& api, scmp_filter_ctx filter, std::uint32_t architecture,
                           pid_t self, Built& built) {
  if (architecture != api.nativeArchitecture()) {
    // Removed first: one filter holds architectures of one byte order only.
    if (api.architectureRemove(filter, SCMP_ARCH_NATIVE) != 0 ||
        api.architectureAdd(filter, architecture) != 0) {
      return none("seccomp: unknown architecture");
    }
  }
  // A call made for another architecture (x32, or i386 through int 0x80)
  // would pass by every rule: it fails instead, with ENOSYS, as on a kernel without it.
  if (api.attributeSet(filter, SCMP_FLTATR_ACT_BADARCH, SCMP_ACT_ERRNO(ENOSYS)) != 0)
    return none("seccomp: cannot refuse other architectures");
  // A filter otherwise turns on the processor's speculative store bypass
  // mitigation for the process, which slows the TLS handshake by several per
  // cent; it guards code that a sandbox keeps from data in the same process,
  // and here code that runs in the process can read the token anyway.  An
  // older libseccomp without the switch keeps the mitigation.
  if (api.attributeSet(filter, SCMP_FLTATR_CTL_SSB, 1) == 0)
    built.loadFlags |= SECCOMP_FILTER_FLAG_SPEC_ALLOW;
  SyscallFilterOutcome outcome{
      .applied = true, .rules = 0, .leftOut = {}, .reason = "", .outOfMemory = false};
  // Every thread, the ones libraries started included: a thread left out
  // would be a way around every rule.
  if (api.attributeSet(filter, SCMP_FLTATR_CTL_TSYNC, 1) == 0) {
    built.loadFlags |= SECCOMP_FILTER_FLAG_TSYNC;
  } else {
    outcome.leftOut.emplace_back("thread sync");
  }
  const bool native = architecture == api.nativeArchitecture();
  for (const DenyRule& rule : denyRules(architecture, self)) {
    // A pseudo-number far below zero: a call of other architectures only.
    // socketcall's and ipc's calls have small negative ones, and are added.
    const int there = api.resolveName(architecture, rule.call);
    if (there <= -10000) continue;
    const auto action = SCMP_ACT_ERRNO(static_cast<std::uint32_t>(rule.error));
    // A call of its own number there (not one that socketcall or ipc
    // multiplexes, whose numbers are negative) is refused by number.
    if (rule.count == 0 && there >= 0) {
      built.refusals.push_back({.number = static_cast<std::uint32_t>(there), .action = action});
      ++outcome.rules;
      continue;
    }
    // A rule names the call by its number on this machine, pseudo or not,
    // which libseccomp takes to each architecture of the filter.
    const int number = native ? there : api.resolveName(SCMP_ARCH_NATIVE, rule.call);
    const int added = there == __NR_SCMP_ERROR || number == __NR_SCMP_ERROR
                          ? -EINVAL
                          : api.ruleAddArray(filter, action, number, rule.count, rule.comparisons.data());
    if (added == -ENOMEM) return none("seccomp: out of memory", true);
    if (added != 0) {
      if (outcome.leftOut.empty() || outcome.leftOut.back() != rule.call)
        outcome.leftOut.emplace_back(rule.call);
      continue;
    }
    ++outcome.rules;
  }
  return outcome;
}

// The refusals by number as classic BPF, in the byte order of `architecture`,
// to go before libseccomp's program: a call they do not refuse falls through
// to its first instruction.  A call of another architecture never matches
// them (nor does an x32 call on x86-64, whose number has a bit set that
// none of these has), and libseccomp's program refuses it as before.
std::string refusalProgram(std::uint32_t architecture, const std::vector<Refusal>& refusals) {
  // x32 calls come as x86-64 ones, with that bit in their number.
  const std::uint32_t audit = architecture == SCMP_ARCH_X32 ? AUDIT_ARCH_X86_64 : architecture;
  const bool littleEndian = (architecture & __AUDIT_ARCH_LE) != 0;
  std::string bytes;
  const auto put = [&](std::uint16_t code, std::uint8_t jt, std::uint8_t jf, std::uint32_t k) {
    const auto word = [&](std::uint32_t value, int length) {
      for (int n = 0; n < length; ++n) {
        const int shift = 8 * (littleEndian ? n : length - 1 - n);
        bytes.push_back(static_cast<char>(value >> shift & 0xFF));
      }
    };
    word(code, 2);
    bytes.push_back(static_cast<char>(jt));
    bytes.push_back(static_cast<char>(jf));
    word(k, 4);
  };
  constexpr std::uint32_t kNumber = offsetof(seccomp_data, nr);
  constexpr std::uint32_t kArchitecture = offsetof(seccomp_data, arch);
  put(BPF_LD | BPF_W | BPF_ABS, 0, 0, kArchitecture);
  put(BPF_JMP | BPF_JEQ | BPF_K, 1, 0, audit);
  put(BPF_JMP | BPF_JA, 0, 0, static_cast<std::uint32_t>(1 + 2 * refusals.size()));
  put(BPF_LD | BPF_W | BPF_ABS, 0, 0, kNumber);
  for (const Refusal& refusal : refusals) {
    put(BPF_JMP | BPF_JEQ | BPF_K, 0, 1, refusal.number);
    put(BPF_RET | BPF_K, 0, 0, refusal.action);
  }
  return bytes;
}

// libseccomp's program for the filter, as it would load it; `error` is the
// error number of a failure.
base::Result<std::string> exportProgram(const SeccompApi& api, scmp_filter_ctx filter, int& error) {
  const base::UniqueFd program(memfd_create("filter", MFD_CLOEXEC));
  if (program.get() < 0) return base::fail(base::systemError("memfd_create", error = errno));
  if (const int exported = api.exportBpf(filter, program.get()); exported != 0)
    return base::fail(base::systemError("seccomp_export_bpf", error = -exported));
  std::string bytes;
  char buffer[4096];
  for (off_t at = 0;;) {
    const ssize_t n = pread(program.get(), buffer, sizeof buffer, at);
    if (n < 0) return base::fail(base::systemError("read the program", error = errno));
    if (n == 0) break;
    bytes.append(buffer, static_cast<std::size_t>(n));
    at += n;
  }
  return bytes;
}

// Loads `bytes` (native order) as libseccomp's seccomp_load would: no_new_privs
// first, then seccomp(2), or prctl where seccomp(2) is missing or refused.
// 0 or an error number; ESRCH when a thread could not be given the filter, as
// libseccomp says it.
int loadProgram(std::string& bytes, unsigned flags) {
  if (prctl(PR_SET_NO_NEW_PRIVS, 1L, 0L, 0L, 0L) != 0) return errno;
  sock_fprog program{.len = static_cast<unsigned short>(bytes.size() / sizeof(sock_filter)),
                     .filter = reinterpret_cast<sock_filter*>(bytes.data())};
  const long loaded = syscall(SYS_seccomp, SECCOMP_SET_MODE_FILTER, flags, &program);
  if (loaded > 0) return ESRCH;
  if (loaded == 0) return 0;
  // With no_new_privs set, EPERM is no kernel's answer but a filter's: a
  // service's SystemCallFilter= refuses seccomp(2) and allows prctl.  prctl
  // takes no flags: the speculation flag only costs speed, and thread sync
  // is never asked for there, as libseccomp could not confirm it either.
  if ((errno != ENOSYS && errno != EPERM) || (flags & SECCOMP_FILTER_FLAG_TSYNC) != 0) return errno;
  return prctl(PR_SET_SECCOMP, SECCOMP_MODE_FILTER, &program, 0L, 0L) == 0 ? 0 : errno;
}

}  // namespace

SyscallFilterOutcome restrictSystemCalls() {
  const Opened& opened = openSeccomp();
  if (!opened.reason.empty()) return none(opened.reason, opened.outOfMemory);
  const SeccompApi& api = opened.api;
  Context context{&api, api.init(SCMP_ACT_ALLOW)};
  // It fails for want of memory alone: the default action is a valid one.
  if (context.filter == nullptr) return none("seccomp: out of memory", true);
  // libseccomp 2.5 can crash when an allocation fails while it writes the
  // program out, so the address space it needs (well under this) is made
  // sure of first; without it the run ends as out of memory, never by a signal.
  constexpr std::size_t kRoom = std::size_t{8} << 20;
  void* room = mmap(nullptr, kRoom, PROT_NONE, MAP_PRIVATE | MAP_ANONYMOUS | MAP_NORESERVE, -1, 0);
  if (room == MAP_FAILED) {
    context.filter = nullptr;
    return none("seccomp: out of memory", true);
  }
  munmap(room, kRoom);
  const std::uint32_t architecture = api.nativeArchitecture();
  Built built;
  SyscallFilterOutcome outcome = build(api, context.filter, architecture, getpid(), built);
  // After a failed allocation libseccomp's context may be half made, and
  // releasing it is not safe: it is left behind, as the run ends now.
  if (outcome.outOfMemory) context.filter = nullptr;
  if (!outcome.applied) return outcome;
  int error = 0;
  const base::Result<std::string> exported = exportProgram(api, context.filter, error);
  if (!exported) {
    if (error == ENOMEM) {
      context.filter = nullptr;
      return none("seccomp: out of memory", true);
    }
    return none("seccomp: " + exported.error().message);
  }
  std::string program = refusalProgram(architecture, built.refusals) + *exported;
  if (const int failed = loadProgram(program, built.loadFlags); failed != 0)
    return none(std::string("seccomp: ") + std::strerror(failed), failed == ENOMEM);
  return outcome;
}

base::Result<std::string> syscallFilterProgram(std::uint32_t architecture, pid_t self) {
  const Opened& opened = openSeccomp();
  if (!opened.reason.empty()) return base::fail(base::ErrorKind::kSystem, opened.reason);
  const SeccompApi& api = opened.api;
  const Context context{&api, api.init(SCMP_ACT_ALLOW)};
  if (context.filter == nullptr) return base::fail(base::ErrorKind::kSystem, "seccomp_init failed");
  Built built;
  const SyscallFilterOutcome outcome = build(api, context.filter, architecture, self, built);
  if (!outcome.applied) return base::fail(base::ErrorKind::kSystem, outcome.reason);
  int error = 0;
  return refusalProgram(architecture, built.refusals) + TRY(exportProgram(api, context.filter, error));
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

}  // namespace sandbox
