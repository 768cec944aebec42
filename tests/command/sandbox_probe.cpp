// Loaded into pelkor with LD_PRELOAD by sandbox_e2e_test.cpp.  At the first
// TCP connection, when the program has confined itself, it tries what a
// compromised library would, and reports one line per attempt ("create:
// refused") to a file it opened while the program was starting, before any
// restriction.  The connection itself then goes ahead unchanged.
#include <arpa/inet.h>
#include <dlfcn.h>
#include <fcntl.h>
#include <netinet/in.h>
#include <spawn.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <string>

extern char** environ;

namespace {

int reportFd = -1;
bool probed = false;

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
  address.sin_port = bindOnly ? 0 : htons(static_cast<std::uint16_t>(std::atoi(variable("PROBE_OTHER_PORT").c_str())));
  const auto* generic = reinterpret_cast<const sockaddr*>(&address);
  const bool done = bindOnly ? bind(fd, generic, sizeof address) == 0 : realConnect(fd, generic, sizeof address) == 0;
  report(attempt, outcomeOf(done, errno));
  close(fd);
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
  if (!path.empty()) reportFd = open(path.c_str(), O_WRONLY | O_CREAT | O_APPEND | O_CLOEXEC, 0600);
}

}  // namespace

extern "C" int connect(int fd, const sockaddr* address, socklen_t length) {
  if (!probed && reportFd >= 0 && isTcp(fd, address)) {
    probed = true;
    probe();
  }
  return realConnect(fd, address, length);
}
