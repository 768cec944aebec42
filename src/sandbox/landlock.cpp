#include "sandbox/landlock.h"

#include <fcntl.h>
#include <linux/landlock.h>
#include <sys/prctl.h>
#include <sys/stat.h>
#include <sys/syscall.h>
#include <unistd.h>

#include <cerrno>
#include <cstdlib>
#include <cstring>

#include "base/file_descriptor.h"

// The system calls and the rights that older kernel headers do not know yet;
// the numbers are the same on every architecture.
#ifndef __NR_landlock_create_ruleset
#define __NR_landlock_create_ruleset 444
#define __NR_landlock_add_rule 445
#define __NR_landlock_restrict_self 446
#endif
#ifndef LANDLOCK_ACCESS_FS_REFER
#define LANDLOCK_ACCESS_FS_REFER (1ULL << 13)
#endif
#ifndef LANDLOCK_ACCESS_FS_TRUNCATE
#define LANDLOCK_ACCESS_FS_TRUNCATE (1ULL << 14)
#endif
#ifndef LANDLOCK_ACCESS_FS_IOCTL_DEV
#define LANDLOCK_ACCESS_FS_IOCTL_DEV (1ULL << 15)
#endif
#ifndef LANDLOCK_ACCESS_NET_BIND_TCP
#define LANDLOCK_ACCESS_NET_BIND_TCP (1ULL << 0)
#define LANDLOCK_ACCESS_NET_CONNECT_TCP (1ULL << 1)
#endif

namespace sandbox {
namespace {

// The kernel's structures as of ABI 6.  A kernel that knows less accepts the
// larger structure as long as the fields it does not know are zero.
struct RulesetAttributes {
  std::uint64_t handledAccessFs;
  std::uint64_t handledAccessNet;
  std::uint64_t scoped;
};

struct PathBeneathAttributes {
  std::uint64_t allowedAccess;
  std::int32_t parentFd;
} __attribute__((packed));

struct NetPortAttributes {
  std::uint64_t allowedAccess;
  std::uint64_t port;
};

constexpr std::uint32_t kRuleNetPort = 2;  // LANDLOCK_RULE_NET_PORT
constexpr int kNetworkAbi = 4;
// From ABI 6: no connecting to an abstract Unix socket, and no signal, to a
// process outside the sandbox.
constexpr int kScopeAbi = 6;
constexpr std::uint64_t kScopeAbstractUnixSocket = 1;  // LANDLOCK_SCOPE_ABSTRACT_UNIX_SOCKET
constexpr std::uint64_t kScopeSignal = 2;              // LANDLOCK_SCOPE_SIGNAL

// Every file system right the ABI knows: handled and not granted means denied.
std::uint64_t fileRightsOf(int abi) {
  std::uint64_t rights = (LANDLOCK_ACCESS_FS_MAKE_SYM << 1) - 1;  // ABI 1: bits 0 to 12
  if (abi >= 2) rights |= LANDLOCK_ACCESS_FS_REFER;
  if (abi >= 3) rights |= LANDLOCK_ACCESS_FS_TRUNCATE;
  if (abi >= 5) rights |= LANDLOCK_ACCESS_FS_IOCTL_DEV;
  return rights;
}

LandlockOutcome none(const std::string& what, int error) {
  return LandlockOutcome{
      .abi = 0, .reason = what + ": " + std::strerror(error), .outOfMemory = error == ENOMEM};
}

// "Threads:" of /proc/self/status; 0 when it cannot be read.
int threadCount() {
  const base::UniqueFd status(open("/proc/self/status", O_RDONLY | O_CLOEXEC));
  if (status.get() < 0) return 0;
  char buffer[4096];
  const ssize_t length = read(status.get(), buffer, sizeof buffer - 1);
  if (length <= 0) return 0;
  buffer[length] = '\0';
  const char* line = std::strstr(buffer, "\nThreads:");
  return line != nullptr ? std::atoi(line + 9) : 0;
}

// Reading only: a directory's entries and its files', or a single file.  The
// path is followed through links, so a rule for /etc/resolv.conf holds its
// target.  A path the process cannot reach now is left out: nothing to allow.
bool allowReading(int ruleset, const std::string& path) {
  const base::UniqueFd target(open(path.c_str(), O_PATH | O_CLOEXEC));
  struct stat status{};
  if (target.get() < 0 || fstat(target.get(), &status) != 0) return true;
  std::uint64_t rights = LANDLOCK_ACCESS_FS_READ_FILE;
  if (S_ISDIR(status.st_mode)) rights |= LANDLOCK_ACCESS_FS_READ_DIR;
  const PathBeneathAttributes rule{.allowedAccess = rights, .parentFd = target.get()};
  return syscall(__NR_landlock_add_rule, ruleset, LANDLOCK_RULE_PATH_BENEATH, &rule, 0) == 0;
}

bool allowConnecting(int ruleset, std::uint16_t port) {
  const NetPortAttributes rule{.allowedAccess = LANDLOCK_ACCESS_NET_CONNECT_TCP, .port = port};
  return syscall(__NR_landlock_add_rule, ruleset, kRuleNetPort, &rule, 0) == 0;
}

}  // namespace

LandlockOutcome restrictProcess(const LandlockRules& rules) {
  // Required before an unprivileged process may restrict itself; it also keeps
  // a program started later (none is) from gaining privileges.
  if (prctl(PR_SET_NO_NEW_PRIVS, 1, 0, 0, 0) != 0) return none("no_new_privs", errno);
  const long abi = syscall(__NR_landlock_create_ruleset, nullptr, 0, LANDLOCK_CREATE_RULESET_VERSION);
  if (abi < 0) {
    // ENOSYS: no Landlock in this kernel (or emulator); EOPNOTSUPP: switched off at boot.
    return none("landlock", errno);
  }
  const bool ports = rules.connectPorts.has_value() && abi >= kNetworkAbi;
  const RulesetAttributes attributes{
      .handledAccessFs = fileRightsOf(static_cast<int>(abi)),
      .handledAccessNet = ports ? LANDLOCK_ACCESS_NET_BIND_TCP | LANDLOCK_ACCESS_NET_CONNECT_TCP : 0,
      .scoped = abi >= kScopeAbi ? kScopeAbstractUnixSocket | kScopeSignal : 0,
  };
  const base::UniqueFd ruleset(
      static_cast<int>(syscall(__NR_landlock_create_ruleset, &attributes, sizeof attributes, 0)));
  if (ruleset.get() < 0) return none("landlock ruleset", errno);
  // A rule the kernel refuses (a path it cannot hold, such as a memfd's
  // name) is left out: that file stays out of reach, and the rest still holds.
  LandlockOutcome outcome{
      .abi = static_cast<int>(abi), .portsRestricted = ports, .scoped = attributes.scoped != 0};
  for (const std::string& path : rules.readable) {
    if (!allowReading(ruleset.get(), path)) outcome.leftOut.push_back(path + ": " + std::strerror(errno));
  }
  if (ports) {
    for (const std::uint16_t port : *rules.connectPorts) {
      if (!allowConnecting(ruleset.get(), port))
        outcome.leftOut.push_back("port " + std::to_string(port) + ": " + std::strerror(errno));
    }
  }
  // The domain is the calling thread's, and threads started later inherit
  // it: any other thread now running would stay outside.  A send has none
  // here (libcurl starts its resolver's threads later), and the trace says so.
  outcome.threads = threadCount();
  if (syscall(__NR_landlock_restrict_self, ruleset.get(), 0) != 0) return none("landlock", errno);
  return outcome;
}

std::string describe(const LandlockOutcome& outcome) {
  if (outcome.abi == 0) return "none: " + outcome.reason;
  std::string text = "landlock ABI " + std::to_string(outcome.abi);
  if (outcome.portsRestricted) text += ", TCP ports restricted";
  if (outcome.scoped) text += ", abstract Unix sockets and signals scoped";
  if (outcome.threads == 1) {
    text += ", the only thread";
  } else {
    text +=
        ", 1 thread of " + (outcome.threads > 0 ? std::to_string(outcome.threads) : std::string("unknown"));
  }
  for (const std::string& rule : outcome.leftOut) text += "; rule left out: " + rule;
  return text;
}

}  // namespace sandbox
