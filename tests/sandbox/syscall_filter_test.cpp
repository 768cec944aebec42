// The filter that each architecture's build would load, as libseccomp writes
// it out, run here on calls as that architecture's kernel would hand them
// over: a rule that vanishes or widens on one architecture fails, on any
// machine, though qemu-user loads no filter at all.
#include "sandbox/syscall_filter.h"

#include <gtest/gtest.h>
#include <linux/audit.h>
#include <linux/filter.h>
#include <linux/netlink.h>
#include <linux/seccomp.h>
#include <netinet/in.h>
#include <sched.h>
#include <seccomp.h>
#include <sys/ioctl.h>
#include <sys/socket.h>

#include <array>
#include <cerrno>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace {

constexpr std::uint32_t kAllow = SECCOMP_RET_ALLOW;
constexpr std::uint32_t refusedWith(int error) {
  return SECCOMP_RET_ERRNO | static_cast<std::uint32_t>(error);
}
constexpr std::uint64_t kHighBit = std::uint64_t{1} << 32;
constexpr int kSysSocket = 1;  // socketcall's and ipc's first argument
constexpr int kSysListen = 4;
constexpr int kShmget = 23;
constexpr std::uint64_t kThreadFlags = CLONE_VM | CLONE_FS | CLONE_FILES | CLONE_SIGHAND | CLONE_THREAD |
                                       CLONE_SYSVSEM | CLONE_SETTLS | CLONE_PARENT_SETTID |
                                       CLONE_CHILD_CLEARTID;
constexpr pid_t kSelf = 4242;

struct Architecture {
  const char* name;
  std::uint32_t token;
  bool socketcall;      // the C library makes sockets through socketcall
  unsigned cloneFlags;  // the argument that holds clone's flags
  // Where libseccomp names socket and listen by socketcall's numbers: the
  // direct calls' own, which the kernel has as well.
  int directSocket = -1;
  int directListen = -1;
};

// Debian's release architectures and x32, as libseccomp names them.
const Architecture kArchitectures[] = {
    {"x86_64", SCMP_ARCH_X86_64, false, 0},
    {"x86", SCMP_ARCH_X86, true, 0, 359, 363},
    {"x32", SCMP_ARCH_X32, false, 0},
    {"aarch64", SCMP_ARCH_AARCH64, false, 0},
    {"arm", SCMP_ARCH_ARM, false, 0},
    {"ppc64le", SCMP_ARCH_PPC64LE, false, 0, 326, 329},
    {"s390x", SCMP_ARCH_S390X, true, 1, 359, 363},
    {"riscv64", SCMP_ARCH_RISCV64, false, 0},
    {"mips64el", SCMP_ARCH_MIPSEL64, false, 0},
};

// A classic BPF program as the kernel runs a seccomp filter, on the call a
// kernel of `token` would pass: instructions and the words loaded from the
// call's data both in that architecture's byte order.
class Program {
 public:
  Program(const std::string& bytes, std::uint32_t token) : littleEndian_((token & __AUDIT_ARCH_LE) != 0) {
    for (std::size_t at = 0; at + 8 <= bytes.size(); at += 8) {
      sock_filter instruction{};
      instruction.code = static_cast<std::uint16_t>(word(bytes, at, 2));
      instruction.jt = static_cast<std::uint8_t>(bytes[at + 2]);
      instruction.jf = static_cast<std::uint8_t>(bytes[at + 3]);
      instruction.k = static_cast<std::uint32_t>(word(bytes, at + 4, 4));
      instructions_.push_back(instruction);
    }
  }

  // The action for call `nr` with `args`, made for the architecture the
  // kernel calls `audit`; none when the program is not one the kernel would run.
  std::optional<std::uint32_t> run(std::uint32_t audit, int nr,
                                   const std::array<std::uint64_t, 6>& args) const {
    std::uint32_t a = 0;
    std::uint32_t x = 0;
    std::array<std::uint32_t, BPF_MEMWORDS> memory{};
    for (std::size_t pc = 0; pc < instructions_.size(); ++pc) {
      const sock_filter& i = instructions_[pc];
      switch (i.code) {
        case BPF_LD | BPF_W | BPF_ABS:
          a = load(i.k, audit, nr, args);
          break;
        case BPF_LD | BPF_IMM:
          a = i.k;
          break;
        case BPF_LDX | BPF_IMM:
          x = i.k;
          break;
        case BPF_LD | BPF_MEM:
          a = memory.at(i.k);
          break;
        case BPF_LDX | BPF_MEM:
          x = memory.at(i.k);
          break;
        case BPF_ST:
          memory.at(i.k) = a;
          break;
        case BPF_STX:
          memory.at(i.k) = x;
          break;
        case BPF_ALU | BPF_AND | BPF_K:
          a &= i.k;
          break;
        case BPF_ALU | BPF_OR | BPF_K:
          a |= i.k;
          break;
        case BPF_MISC | BPF_TAX:
          x = a;
          break;
        case BPF_MISC | BPF_TXA:
          a = x;
          break;
        case BPF_JMP | BPF_JA:
          pc += i.k;
          break;
        case BPF_JMP | BPF_JEQ | BPF_K:
          pc += a == i.k ? i.jt : i.jf;
          break;
        case BPF_JMP | BPF_JGT | BPF_K:
          pc += a > i.k ? i.jt : i.jf;
          break;
        case BPF_JMP | BPF_JGE | BPF_K:
          pc += a >= i.k ? i.jt : i.jf;
          break;
        case BPF_JMP | BPF_JSET | BPF_K:
          pc += (a & i.k) != 0 ? i.jt : i.jf;
          break;
        case BPF_RET | BPF_K:
          return i.k;
        case BPF_RET | BPF_A:
          return a;
        default:
          ADD_FAILURE() << "instruction " << i.code << " at " << pc;
          return std::nullopt;
      }
    }
    ADD_FAILURE() << "the program runs off its end";
    return std::nullopt;
  }

  std::size_t size() const { return instructions_.size(); }

 private:
  std::uint64_t word(const std::string& bytes, std::size_t at, std::size_t length) const {
    std::uint64_t value = 0;
    for (std::size_t n = 0; n < length; ++n) {
      const auto byte = static_cast<std::uint8_t>(bytes[at + (littleEndian_ ? length - 1 - n : n)]);
      value = value << 8 | byte;
    }
    return value;
  }

  // struct seccomp_data: nr, arch, instruction_pointer, args[6], each 64-bit
  // value in the architecture's byte order.
  std::uint32_t load(std::uint32_t offset, std::uint32_t audit, int nr,
                     const std::array<std::uint64_t, 6>& args) const {
    if (offset == 0) return static_cast<std::uint32_t>(nr);
    if (offset == 4) return audit;
    if (offset < 16) return 0;
    const std::uint64_t value = args.at((offset - 16) / 8);
    const bool lowHalf = (offset % 8 == 0) == littleEndian_;
    return static_cast<std::uint32_t>(lowHalf ? value : value >> 32);
  }

  bool littleEndian_;
  std::vector<sock_filter> instructions_;
};

// What the kernel puts in seccomp_data's arch: x32 calls come as x86-64 ones
// with a bit set in their number.
std::uint32_t auditArchitecture(std::uint32_t token) {
  return token == SCMP_ARCH_X32 ? AUDIT_ARCH_X86_64 : token;
}

struct Call {
  const char* what;
  const char* call;
  std::array<std::uint64_t, 6> args;
  std::uint32_t action;
};

class ExportedFilter : public testing::TestWithParam<Architecture> {
 protected:
  void SetUp() override {
    const auto bytes = sandbox::syscallFilterProgram(GetParam().token, kSelf);
    ASSERT_TRUE(bytes) << bytes.error().message;
    program_.emplace(*bytes, GetParam().token);
  }

  // The call by its name on this architecture; none where it has no such call.
  std::optional<int> number(std::string_view call) const {
    if (call == "socket" && GetParam().directSocket > 0) return GetParam().directSocket;
    if (call == "listen" && GetParam().directListen > 0) return GetParam().directListen;
    const int nr = seccomp_syscall_resolve_name_arch(GetParam().token, std::string(call).c_str());
    if (nr < 0) return std::nullopt;
    return nr;
  }

  void expectAction(const Call& c) const {
    const std::optional<int> nr = number(c.call);
    if (!nr) return;
    EXPECT_EQ(program_->run(auditArchitecture(GetParam().token), *nr, c.args), c.action)
        << GetParam().name << ": " << c.what;
  }

  std::optional<Program> program_;
};

// What every architecture refuses outright, and what a send needs left open.
TEST_P(ExportedFilter, RefusesWhatNoSendNeedsAndLeavesTheRest) {
  const unsigned flags = GetParam().cloneFlags;
  std::array<std::uint64_t, 6> withNamespace{};
  withNamespace[flags] = CLONE_NEWNET | SIGCHLD;
  std::array<std::uint64_t, 6> newUser{};
  newUser[flags] = CLONE_NEWUSER | kHighBit;
  std::array<std::uint64_t, 6> thread{};
  thread[flags] = kThreadFlags;
  std::array<std::uint64_t, 6> child{};
  child[flags] = SIGCHLD;
  const Call calls[] = {
      {"read", "read", {0, 0, 1}, kAllow},
      {"openat", "openat", {0, 0, 0}, kAllow},
      {"connect", "connect", {3, 0, 16}, kAllow},
      {"thread", "clone", thread, kAllow},
      {"child", "clone", child, kAllow},
      {"clone with a namespace", "clone", withNamespace, refusedWith(EPERM)},
      {"clone with a user namespace, high bit", "clone", newUser, refusedWith(EPERM)},
      {"clone3", "clone3", {0, 88}, refusedWith(ENOSYS)},
      {"unshare", "unshare", {CLONE_NEWNET}, refusedWith(EPERM)},
      {"setns", "setns", {3, 0}, refusedWith(EPERM)},
      {"keyctl", "keyctl", {11, 0}, refusedWith(EPERM)},
      {"add_key", "add_key", {}, refusedWith(EPERM)},
      {"request_key", "request_key", {}, refusedWith(EPERM)},
      {"bpf", "bpf", {5}, refusedWith(EPERM)},
      {"perf_event_open", "perf_event_open", {}, refusedWith(EPERM)},
      {"userfaultfd", "userfaultfd", {}, refusedWith(EPERM)},
      {"shmget", "shmget", {0, 4096, 01000}, refusedWith(EPERM)},
      {"shmat", "shmat", {}, refusedWith(EPERM)},
      {"msgget", "msgget", {}, refusedWith(EPERM)},
      {"semget", "semget", {}, refusedWith(EPERM)},
      {"ipc", "ipc", {kShmget, 0, 4096}, refusedWith(EPERM)},
      {"vhangup", "vhangup", {}, refusedWith(EPERM)},
      {"init_module", "init_module", {}, refusedWith(EPERM)},
      {"finit_module", "finit_module", {}, refusedWith(EPERM)},
      {"kexec_load", "kexec_load", {}, refusedWith(EPERM)},
      {"kexec_file_load", "kexec_file_load", {}, refusedWith(EPERM)},
      {"reboot", "reboot", {}, refusedWith(EPERM)},
      {"swapon", "swapon", {}, refusedWith(EPERM)},
      {"settimeofday", "settimeofday", {}, refusedWith(EPERM)},
      {"clock_settime", "clock_settime", {}, refusedWith(EPERM)},
      {"adjtimex", "adjtimex", {}, refusedWith(EPERM)},
      {"iopl", "iopl", {3}, refusedWith(EPERM)},
      {"mount", "mount", {}, refusedWith(EPERM)},
      {"umount2", "umount2", {}, refusedWith(EPERM)},
      {"pivot_root", "pivot_root", {}, refusedWith(EPERM)},
      {"fsopen", "fsopen", {}, refusedWith(EPERM)},
      {"uselib", "uselib", {}, refusedWith(EPERM)},
      {"modify_ldt", "modify_ldt", {}, refusedWith(EPERM)},
      {"acct", "acct", {}, refusedWith(EPERM)},
      {"quotactl", "quotactl", {}, refusedWith(EPERM)},
      {"syslog", "syslog", {3}, refusedWith(EPERM)},
      {"execve", "execve", {}, refusedWith(EACCES)},
      {"execveat", "execveat", {}, refusedWith(EACCES)},
      {"chmod", "fchmodat", {}, refusedWith(EPERM)},
#if !defined(__SANITIZE_ADDRESS__)
      // Left to a sanitizer build, whose leak check at exit stops the threads with it.
      {"ptrace", "ptrace", {}, refusedWith(EPERM)},
#endif
      {"process_vm_readv", "process_vm_readv", {}, refusedWith(EPERM)},
      {"open_by_handle_at", "open_by_handle_at", {}, refusedWith(EPERM)},
      {"io_uring_setup", "io_uring_setup", {}, refusedWith(EPERM)},
      {"listen", "listen", {3, 1}, refusedWith(EACCES)},
      {"TIOCSTI", "ioctl", {0, TIOCSTI}, refusedWith(EPERM)},
      {"TIOCSTI, high bit", "ioctl", {0, TIOCSTI | kHighBit}, refusedWith(EPERM)},
      {"TIOCLINUX, high bit", "ioctl", {0, TIOCLINUX | kHighBit}, refusedWith(EPERM)},
      {"FIONREAD", "ioctl", {0, FIONREAD}, kAllow},
      {"a signal to itself", "kill", {kSelf, 0}, kAllow},
      {"a signal to another", "kill", {1, 9}, refusedWith(EPERM)},
      {"a signal to all", "kill", {~std::uint64_t{0}, 9}, refusedWith(EPERM)},
      {"tgkill to another", "tgkill", {1, 1, 9}, refusedWith(EPERM)},
      {"tkill", "tkill", {1, 9}, refusedWith(EPERM)},
  };
  for (const Call& c : calls) expectAction(c);
}

// Where socket's arguments can be seen: IPv4, IPv6 and route netlink only,
// each comparison on the 32 bits the kernel reads.
class DirectSockets : public ExportedFilter {};

TEST_P(DirectSockets, OfTheFamiliesASendNeedsOnly) {
  const Call calls[] = {
      {"IPv4 stream", "socket", {AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0}, kAllow},
      {"IPv6 datagram", "socket", {AF_INET6, SOCK_DGRAM | SOCK_NONBLOCK, 0}, kAllow},
      {"IPv4 TCP by number", "socket", {AF_INET, SOCK_STREAM, IPPROTO_TCP}, kAllow},
      {"every family but these", "socket", {AF_INET + 1, SOCK_STREAM, 0}, refusedWith(EACCES)},
      {"route netlink, raw", "socket", {AF_NETLINK, SOCK_RAW | SOCK_CLOEXEC, NETLINK_ROUTE}, kAllow},
      {"route netlink, datagram", "socket", {AF_NETLINK, SOCK_DGRAM, NETLINK_ROUTE}, kAllow},
      {"Unix", "socket", {AF_UNIX, SOCK_STREAM, 0}, refusedWith(EACCES)},
      {"Unix, high bit", "socket", {AF_UNIX | kHighBit, SOCK_STREAM, 0}, refusedWith(EACCES)},
      {"Unix, all upper bits", "socket", {AF_UNIX | 0xFFFFFFFF00000000, SOCK_STREAM, 0}, refusedWith(EACCES)},
      {"packet", "socket", {AF_PACKET, SOCK_RAW, 0}, refusedWith(EACCES)},
      {"packet, high bit", "socket", {AF_PACKET | kHighBit, SOCK_RAW, 0}, refusedWith(EACCES)},
      {"family 0", "socket", {AF_UNSPEC, SOCK_STREAM, 0}, refusedWith(EACCES)},
      {"family 45", "socket", {45, SOCK_STREAM, 0}, refusedWith(EACCES)},
      {"family 4098", "socket", {AF_INET | 4096, SOCK_STREAM, 0}, refusedWith(EACCES)},
      {"negative family", "socket", {0xFFFFFFFF, SOCK_STREAM, 0}, refusedWith(EACCES)},
      {"vsock", "socket", {AF_VSOCK, SOCK_STREAM, 0}, refusedWith(EACCES)},
      {"bluetooth", "socket", {AF_BLUETOOTH, SOCK_STREAM, 0}, refusedWith(EACCES)},
      {"raw IPv4", "socket", {AF_INET, SOCK_RAW, IPPROTO_ICMP}, refusedWith(EACCES)},
      {"raw IPv6, high bit", "socket", {AF_INET6 | kHighBit, SOCK_RAW | kHighBit, 58}, refusedWith(EACCES)},
      {"IPv4 SOCK_PACKET", "socket", {AF_INET, SOCK_PACKET, 0}, refusedWith(EACCES)},
      {"MPTCP", "socket", {AF_INET, SOCK_STREAM, 262}, refusedWith(EACCES)},
      {"MPTCP, high bit", "socket", {AF_INET6, SOCK_STREAM, 262 | kHighBit}, refusedWith(EACCES)},
      {"audit netlink", "socket", {AF_NETLINK, SOCK_RAW, NETLINK_AUDIT}, refusedWith(EACCES)},
      {"firewall netlink", "socket", {AF_NETLINK, SOCK_DGRAM, NETLINK_NETFILTER}, refusedWith(EACCES)},
      {"xfrm netlink, high bit",
       "socket",
       {AF_NETLINK | kHighBit, SOCK_RAW, NETLINK_XFRM},
       refusedWith(EACCES)},
      {"netlink 1 << 20", "socket", {AF_NETLINK, SOCK_RAW, 1 << 20}, refusedWith(EACCES)},
      {"socketpair", "socketpair", {AF_UNIX, SOCK_STREAM, 0}, kAllow},
      // Where socketcall exists beside socket, which the C library uses, it
      // makes no socket at all.
      {"socketcall socket", "socketcall", {kSysSocket, 0x10000}, refusedWith(EACCES)},
  };
  for (const Call& c : calls) expectAction(c);
}

// Where sockets are made through socketcall, whose arguments a filter cannot
// see: sockets stay possible, of any family, through both ways in; listen is
// still refused, whose call number socketcall's first argument shows.
class SocketcallSockets : public ExportedFilter {};

TEST_P(SocketcallSockets, LeftOpenWithListenRefused) {
  const Call calls[] = {
      {"socketcall socket", "socketcall", {kSysSocket, 0x10000}, kAllow},
      {"socket, IPv4", "socket", {AF_INET, SOCK_STREAM, 0}, kAllow},
      {"socket, Unix", "socket", {AF_UNIX, SOCK_STREAM, 0}, kAllow},
      {"socketcall listen", "socketcall", {kSysListen, 0x10000}, refusedWith(EACCES)},
      {"listen", "listen", {3, 1}, refusedWith(EACCES)},
  };
  for (const Call& c : calls) expectAction(c);
}

// A call made for another architecture fails as on a kernel without it.
TEST_P(ExportedFilter, CallsOfAnotherArchitectureFail) {
  const std::uint32_t other =
      auditArchitecture(GetParam().token) == AUDIT_ARCH_I386 ? AUDIT_ARCH_X86_64 : AUDIT_ARCH_I386;
  EXPECT_EQ(program_->run(other, 41, {AF_UNIX, SOCK_STREAM}), refusedWith(ENOSYS));
  // The number of a call refused outright here, made for the other
  // architecture, is that architecture's call: it fails the same way.
  const std::optional<int> execve = number("execve");
  ASSERT_TRUE(execve);
  EXPECT_EQ(program_->run(other, *execve, {}), refusedWith(ENOSYS));
  // x32's calls come with x86-64's architecture and their own bit in the number.
  if (GetParam().token == SCMP_ARCH_X86_64) {
    constexpr int kX32Bit = 0x40000000;
    EXPECT_EQ(program_->run(AUDIT_ARCH_X86_64, kX32Bit | 41, {AF_UNIX, SOCK_STREAM}), refusedWith(ENOSYS));
    EXPECT_EQ(program_->run(AUDIT_ARCH_X86_64, kX32Bit | *execve, {}), refusedWith(ENOSYS));
  }
}

std::vector<Architecture> architecturesWhere(bool socketcall) {
  std::vector<Architecture> chosen;
  for (const Architecture& architecture : kArchitectures) {
    if (architecture.socketcall == socketcall) chosen.push_back(architecture);
  }
  return chosen;
}

std::string architectureName(const testing::TestParamInfo<Architecture>& info) { return info.param.name; }

INSTANTIATE_TEST_SUITE_P(EveryArchitecture, ExportedFilter, testing::ValuesIn(kArchitectures),
                         architectureName);
INSTANTIATE_TEST_SUITE_P(SocketArguments, DirectSockets, testing::ValuesIn(architecturesWhere(false)),
                         architectureName);
INSTANTIATE_TEST_SUITE_P(Socketcall, SocketcallSockets, testing::ValuesIn(architecturesWhere(true)),
                         architectureName);

}  // namespace
