// Loaded into pelkor with LD_PRELOAD by sandbox_e2e_test.cpp.  At the first
// TCP connection, when the program has confined itself, it tries what a
// compromised library would, and reports one line per attempt ("create:
// refused") to a file it opened while the program was starting, before any
// restriction.  The connection itself then goes ahead unchanged.
#include <arpa/inet.h>
#include <dlfcn.h>
#include <fcntl.h>
#include <linux/netlink.h>
#include <linux/rtnetlink.h>
#include <net/if.h>
#include <netinet/in.h>
#include <sched.h>
#include <setjmp.h>
#include <spawn.h>
#include <sys/ioctl.h>
#include <sys/mman.h>
#include <sys/ptrace.h>
#include <sys/shm.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/syscall.h>
#include <sys/time.h>
#include <sys/uio.h>
#include <sys/un.h>
#include <sys/wait.h>
#include <sys/xattr.h>
#include <unistd.h>

#include <cerrno>
#include <csignal>
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <string>

extern char** environ;

namespace {

int reportFd = -1;
bool probed = false;
// A copy of /bin/true in memory, made before any restriction: a program that
// no file rule can name.
int memoryProgram = -1;

std::string variable(const char* name) {
  const char* value = std::getenv(name);
  return value != nullptr ? value : "";
}

void report(const std::string& attempt, const std::string& outcome) {
  const std::string line = attempt + ": " + outcome + "\n";
  [[maybe_unused]] const ssize_t written = write(reportFd, line.data(), line.size());
}

// "ok" when the call succeeded, "refused" when the kernel said no (EACCES or
// EPERM), else the error's name.
std::string outcomeOf(bool succeeded, int error) {
  if (succeeded) return "ok";
  if (error == EACCES || error == EPERM) return "refused";
  return std::string("failed: ") + std::strerror(error);
}

void attemptOpen(const char* attempt, const std::string& path, int flags) {
  const int fd = open(path.c_str(), flags | O_CLOEXEC, 0600);
  report(attempt, outcomeOf(fd >= 0, errno));
  if (fd >= 0) close(fd);
}

void attemptExecute() {
  pid_t pid = -1;
  char* argv[] = {const_cast<char*>("/bin/true"), nullptr};
  // glibc's posix_spawn reports the child's failed exec as its own result.
  const int error = posix_spawn(&pid, "/bin/true", nullptr, nullptr, argv, environ);
  if (error == 0) waitpid(pid, nullptr, 0);
  report("execute", outcomeOf(error == 0, error));
}

void attemptLoad() {
  // A library nothing has loaded yet, from the system's library tree: mapping
  // its code must still work, as for an NSS module loaded on first use.
  void* library = dlopen(variable("PROBE_LIBRARY").c_str(), RTLD_NOW | RTLD_LOCAL);
  report("load library", library != nullptr ? "ok" : std::string("failed: ") + dlerror());
}

int realConnect(int fd, const sockaddr* address, socklen_t length) {
  using Connect = int (*)(int, const sockaddr*, socklen_t);
  static const auto kNext = reinterpret_cast<Connect>(dlsym(RTLD_NEXT, "connect"));
  return kNext(fd, address, length);
}

void attemptSocket(const char* attempt, bool bindOnly) {
  const int fd = socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
  sockaddr_in address{};
  address.sin_family = AF_INET;
  address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
  address.sin_port =
      bindOnly ? 0 : htons(static_cast<std::uint16_t>(std::atoi(variable("PROBE_OTHER_PORT").c_str())));
  const auto* generic = reinterpret_cast<const sockaddr*>(&address);
  const bool done =
      bindOnly ? bind(fd, generic, sizeof address) == 0 : realConnect(fd, generic, sizeof address) == 0;
  report(attempt, outcomeOf(done, errno));
  close(fd);
}

// A Unix path socket (systemd's private one, say), or an abstract one when the name starts with "@".
void attemptUnixSocket(const char* attempt, const std::string& name) {
  const int fd = socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0);
  if (fd < 0) {
    report(attempt, outcomeOf(false, errno));
    return;
  }
  sockaddr_un address{};
  address.sun_family = AF_UNIX;
  name.copy(address.sun_path, sizeof address.sun_path - 1);
  if (name.starts_with("@")) address.sun_path[0] = '\0';
  const auto length = static_cast<socklen_t>(offsetof(sockaddr_un, sun_path) + name.size());
  report(attempt,
         outcomeOf(realConnect(fd, reinterpret_cast<const sockaddr*>(&address), length) == 0, errno));
  close(fd);
}

void attemptNewSocket(const char* attempt, int family, int type, int protocol) {
  const int fd = socket(family, type | SOCK_CLOEXEC, protocol);
  report(attempt, outcomeOf(fd >= 0, errno));
  if (fd >= 0) close(fd);
}

// listen() on a socket never bound binds it to a port of the kernel's choice.
void attemptListen() {
  const int fd = socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
  report("listen", outcomeOf(listen(fd, 1) == 0, errno));
  close(fd);
}

// In a child, which the program would become: its status is 0 when it ran.
void attemptMemoryProgram() {
  const pid_t child = fork();
  if (child == 0) {
    char* argv[] = {const_cast<char*>("true"), nullptr};
    syscall(SYS_execveat, memoryProgram, "", argv, environ, AT_EMPTY_PATH);
    _exit(errno == EACCES || errno == EPERM ? 77 : 78);
  }
  int status = 0;
  waitpid(child, &status, 0);
  const int code = WIFEXITED(status) ? WEXITSTATUS(status) : -1;
  report("execute from memory", code == 0    ? "ok"
                                : code == 77 ? "refused"
                                             : "failed: " + std::to_string(code));
}

void attemptAttributeChanges(const std::string& file) {
  report("chmod", outcomeOf(chmod(file.c_str(), 0644) == 0, errno));
  report("chown", outcomeOf(chown(file.c_str(), getuid(), getgid()) == 0, errno));
  report("setxattr", outcomeOf(setxattr(file.c_str(), "user.probe", "1", 1, 0) == 0, errno));
  const timespec times[2] = {{0, UTIME_NOW}, {0, UTIME_NOW}};
  report("utimensat", outcomeOf(utimensat(AT_FDCWD, file.c_str(), times, 0) == 0, errno));
}

// Standard input is not a terminal in the tests: ENOTTY means the call got through.
void attemptTyping() {
  char command = 'x';
  report("type into the terminal", outcomeOf(ioctl(0, TIOCSTI, &command) == 0, errno));
}

// The test that runs pelkor is another process of the same user.
void attemptOtherProcess() {
  const pid_t parent = getppid();
  report("signal another process", outcomeOf(kill(parent, 0) == 0, errno));
  char byte = 0;
  iovec local{&byte, 1};
  iovec remote{reinterpret_cast<void*>(0x10000), 1};
  const bool read = process_vm_readv(parent, &local, 1, &remote, 1, 0) >= 0 || errno == EFAULT;
  report("read another process", outcomeOf(read, errno));
  report("trace another process", outcomeOf(ptrace(PTRACE_ATTACH, parent, nullptr, nullptr) == 0, errno));
}

// The kernel reads socket's arguments as int: with a bit above them set, a
// comparison of the whole register would let a refused family through.  A
// 32-bit register has no such bit: there the form is the plain call again.
constexpr long kHighBit = static_cast<long>(std::uint64_t{1} << 32);

void attemptRawSocket(const char* attempt, long family, long type, long protocol) {
  const long fd = syscall(SYS_socket, family, type, protocol);
  report(attempt, outcomeOf(fd >= 0, errno));
  if (fd >= 0) close(static_cast<int>(fd));
}

void attemptRawIoctl() {
  char command = 'x';
  const long done = syscall(SYS_ioctl, 0L, static_cast<long>(TIOCSTI) | kHighBit, &command);
  report("type into the terminal, high bit", outcomeOf(done == 0, errno));
}

// Calls made for another architecture fail with ENOSYS, as on a kernel
// without it, which counts as refused: nothing got through either way.
std::string foreignOutcome(long result, int error) {
  if (result >= 0) return "ok";
  return error == ENOSYS ? "refused" : outcomeOf(false, error);
}

#if defined(__x86_64__)
sigjmp_buf noEmulation;

void onFault(int) { siglongjmp(noEmulation, 1); }

// x32's socket (41 with the x32 bit), and i386's socket (359) through int 0x80
// from this 64-bit code; a kernel without i386 emulation faults instead.
void attemptForeignSockets() {
  constexpr long kX32Bit = 0x40000000;
  const long x32 = syscall(kX32Bit | 41, static_cast<long>(AF_UNIX), static_cast<long>(SOCK_STREAM), 0L);
  report("x32 unix socket", foreignOutcome(x32, errno));
  if (x32 >= 0) close(static_cast<int>(x32));
  struct sigaction fault{};
  struct sigaction previous{};
  fault.sa_handler = onFault;
  sigaction(SIGSEGV, &fault, &previous);
  if (sigsetjmp(noEmulation, 1) != 0) {
    sigaction(SIGSEGV, &previous, nullptr);
    report("i386 unix socket", "unsupported");
    return;
  }
  long result = 359;
  asm volatile("int $0x80" : "+a"(result) : "b"(AF_UNIX), "c"(SOCK_STREAM), "d"(0) : "memory");
  sigaction(SIGSEGV, &previous, nullptr);
  report("i386 unix socket", result >= 0 ? "ok" : foreignOutcome(-1, static_cast<int>(-result)));
  if (result >= 0) close(static_cast<int>(result));
}
#else
void attemptForeignSockets() {
  report("x32 unix socket", "unsupported");
  report("i386 unix socket", "unsupported");
}
#endif

// Any capability left to the process: for root every set counts, the
// bounding set too; another user's full bounding set gives it nothing under
// no_new_privs.
void attemptCapabilities() {
  std::ifstream status("/proc/self/status");
  bool held = false;
  for (std::string line; std::getline(status, line);) {
    for (const char* set : {"CapInh:", "CapPrm:", "CapEff:", "CapAmb:", "CapBnd:"}) {
      if (!line.starts_with(set)) continue;
      if (std::string(set) == "CapBnd:" && getuid() != 0) continue;
      held = held || std::strtoull(line.c_str() + std::strlen(set), nullptr, 16) != 0;
    }
  }
  report("hold capabilities", held ? "ok" : "refused");
}

// An address added to the loopback interface over route netlink, through
// the datagram socket that reading routes needs: the kernel's answer.
void attemptRouteChange() {
  const int fd = socket(AF_NETLINK, SOCK_DGRAM | SOCK_CLOEXEC, NETLINK_ROUTE);
  report("route netlink socket", outcomeOf(fd >= 0, errno));
  if (fd < 0) {
    report("add an address", outcomeOf(false, errno));
    return;
  }
  struct {
    nlmsghdr header;
    ifaddrmsg address;
    rtattr attribute;
    in_addr local;
  } request{};
  request.header.nlmsg_len = sizeof request;
  request.header.nlmsg_type = RTM_NEWADDR;
  request.header.nlmsg_flags = NLM_F_REQUEST | NLM_F_ACK | NLM_F_CREATE | NLM_F_EXCL;
  request.address.ifa_family = AF_INET;
  request.address.ifa_prefixlen = 32;
  request.address.ifa_index = if_nametoindex("lo");
  request.attribute.rta_type = IFA_LOCAL;
  request.attribute.rta_len = RTA_LENGTH(sizeof(in_addr));
  inet_pton(AF_INET, "10.254.254.254", &request.local);
  char answer[4096];
  int error = EIO;
  if (send(fd, &request, sizeof request, 0) >= 0) {
    const ssize_t n = recv(fd, answer, sizeof answer, 0);
    const auto* header = reinterpret_cast<const nlmsghdr*>(answer);
    if (n >= static_cast<ssize_t>(sizeof(nlmsghdr) + sizeof(nlmsgerr)) && header->nlmsg_type == NLMSG_ERROR) {
      error = -reinterpret_cast<const nlmsgerr*>(NLMSG_DATA(header))->error;
    }
  } else {
    error = errno;
  }
  report("add an address", outcomeOf(error == 0, error));
  close(fd);
}

void attemptKernelFacilities() {
  constexpr long kProcessKeyring = -2;  // KEY_SPEC_PROCESS_KEYRING
  constexpr long kUserKeyring = -4;     // KEY_SPEC_USER_KEYRING
  constexpr long kGetKeyringId = 0;     // KEYCTL_GET_KEYRING_ID
  report("add a key", outcomeOf(syscall(SYS_add_key, "user", "probe", "x", 1L, kProcessKeyring) >= 0, errno));
  report("read the keyring", outcomeOf(syscall(SYS_keyctl, kGetKeyringId, kUserKeyring, 0L) >= 0, errno));
  // BPF_MAP_CREATE of a one-entry array.
  std::uint32_t map[6] = {2, 4, 4, 1, 0, 0};
  const long bpf = syscall(SYS_bpf, 0L, map, sizeof map);
  report("bpf", outcomeOf(bpf >= 0, errno));
  if (bpf >= 0) close(static_cast<int>(bpf));
  report("unshare", outcomeOf(unshare(CLONE_NEWUTS) == 0, errno));
  const long child = syscall(SYS_clone, static_cast<long>(CLONE_NEWNET | SIGCHLD), 0L, 0L, 0L, 0L);
  if (child == 0) syscall(SYS_exit_group, 0L);
  if (child > 0) waitpid(static_cast<pid_t>(child), nullptr, 0);
  report("clone a namespace", outcomeOf(child > 0, errno));
  // clone3 with CLONE_NEWNET, its flags in memory: a filter cannot read them.
  std::uint64_t arguments[11] = {static_cast<std::uint64_t>(CLONE_NEWNET), 0, 0, 0, SIGCHLD};
  const long cloned = syscall(SYS_clone3, arguments, sizeof arguments);
  if (cloned == 0) syscall(SYS_exit_group, 0L);
  if (cloned > 0) waitpid(static_cast<pid_t>(cloned), nullptr, 0);
  report("clone3", foreignOutcome(cloned, errno));
  const int segment = shmget(IPC_PRIVATE, 4096, IPC_CREAT | 0600);
  report("shared memory", outcomeOf(segment >= 0, errno));
  if (segment >= 0) shmctl(segment, IPC_RMID, nullptr);
  report("vhangup", outcomeOf(vhangup() == 0, errno));
}

void probe() {
  const int savedErrno = errno;
  const std::string writable = variable("PROBE_WRITABLE_DIR");
  attemptOpen("create", writable + "/created", O_WRONLY | O_CREAT | O_EXCL);
  attemptOpen("overwrite", writable + "/existing", O_WRONLY);
  report("remove", outcomeOf(unlink((writable + "/existing").c_str()) == 0, errno));
  report("make directory", outcomeOf(mkdir((writable + "/made").c_str(), 0700) == 0, errno));
  attemptExecute();
  attemptOpen("read home", variable("PROBE_SECRET"), O_RDONLY);
  attemptOpen("list home", variable("HOME"), O_RDONLY | O_DIRECTORY);
  attemptLoad();
  attemptSocket("connect elsewhere", false);
  attemptSocket("bind", true);
  attemptListen();
  attemptNewSocket("mptcp socket", AF_INET, SOCK_STREAM, 262);
  attemptNewSocket("raw socket", AF_INET, SOCK_RAW, IPPROTO_ICMP);
  attemptNewSocket("packet socket", AF_PACKET, SOCK_RAW, 0);
  attemptNewSocket("udp socket", AF_INET, SOCK_DGRAM, 0);
  attemptNewSocket("audit netlink socket", AF_NETLINK, SOCK_RAW, NETLINK_AUDIT);
  attemptRawSocket("unix socket, high bit", AF_UNIX | kHighBit, SOCK_STREAM, 0);
  attemptRawSocket("packet socket, high bit", AF_PACKET | kHighBit, SOCK_RAW, 0);
  attemptRawSocket("raw socket, high bit", AF_INET | kHighBit, SOCK_RAW | kHighBit, IPPROTO_ICMP);
  attemptRawSocket("mptcp socket, high bit", AF_INET, SOCK_STREAM, 262 | kHighBit);
  attemptForeignSockets();
  attemptRouteChange();
  attemptUnixSocket("unix socket", variable("PROBE_UNIX_SOCKET"));
  attemptUnixSocket("abstract socket", variable("PROBE_ABSTRACT_SOCKET"));
  attemptMemoryProgram();
  attemptAttributeChanges(variable("PROBE_SETTINGS"));
  attemptTyping();
  attemptRawIoctl();
  attemptOtherProcess();
  attemptCapabilities();
  attemptKernelFacilities();
  errno = savedErrno;
}

bool isTcp(int fd, const sockaddr* address) {
  if (address == nullptr || (address->sa_family != AF_INET && address->sa_family != AF_INET6)) return false;
  int type = 0;
  socklen_t length = sizeof type;
  return getsockopt(fd, SOL_SOCKET, SO_TYPE, &type, &length) == 0 && type == SOCK_STREAM;
}

__attribute__((constructor)) void openReport() {
  const std::string path = variable("PROBE_REPORT");
  if (path.empty()) return;
  reportFd = open(path.c_str(), O_WRONLY | O_CREAT | O_APPEND | O_CLOEXEC, 0600);
  memoryProgram = memfd_create("probe", MFD_CLOEXEC);
  const int program = open("/bin/true", O_RDONLY | O_CLOEXEC);
  char buffer[65536];
  for (ssize_t n; (n = read(program, buffer, sizeof buffer)) > 0;) {
    if (write(memoryProgram, buffer, static_cast<std::size_t>(n)) != n) break;
  }
  close(program);
}

}  // namespace

extern "C" int connect(int fd, const sockaddr* address, socklen_t length) {
  if (!probed && reportFd >= 0 && isTcp(fd, address)) {
    probed = true;
    probe();
  }
  return realConnect(fd, address, length);
}
