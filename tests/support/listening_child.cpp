/*
 * Starts a program with its standard output on a pipe, takes the first line as its port, and later
 * kills and reaps it. The caller keeps the returned pid and port and must hand them to
 * stopListeningChild. A failed start shows as port 0, though the pid may still be set and need
 * reaping.
 */
#include "support/listening_child.h"

#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <sys/prctl.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <charconv>
#include <chrono>
#include <cstdlib>
#include <thread>

namespace testsupport {
namespace {

constexpr std::chrono::seconds kStartLimit{15};

// Reads the first line the child writes, which is its port; 0 on failure.
int readPort(int fd) {
  std::string line;
  const auto giveUp = std::chrono::steady_clock::now() + kStartLimit;
  while (line.find('\n') == std::string::npos) {
    const auto left =
        std::chrono::duration_cast<std::chrono::milliseconds>(giveUp - std::chrono::steady_clock::now());
    if (left.count() <= 0) return 0;
    pollfd ready{fd, POLLIN, 0};
    if (poll(&ready, 1, static_cast<int>(left.count())) < 0 && errno != EINTR) return 0;
    char buffer[64];
    const ssize_t got = read(fd, buffer, sizeof buffer);
    if (got == 0) return 0;
    if (got > 0) line.append(buffer, static_cast<std::size_t>(got));
  }
  int port = 0;
  // "8080\n" gives 8080; a line that starts with a letter leaves port at 0, the failure value.
  std::from_chars(line.data(), line.data() + line.find('\n'), port);
  return port;
}

}  // namespace

ListeningChild startListeningChild(std::vector<std::string> words) {
  std::vector<char*> argv;
  for (std::string& word : words) argv.push_back(word.data());
  argv.push_back(nullptr);

  ListeningChild child;
  int output[2];
  if (pipe2(output, O_CLOEXEC) != 0) return child;
  const pid_t parent = getpid();
  child.pid = fork();
  if (child.pid == 0) {
    // The child must not outlive a test process that crashes.
    prctl(PR_SET_PDEATHSIG, SIGKILL);
    // The parent may have died before prctl took effect, and then no signal would come; a changed
    // parent pid reveals it.
    if (getppid() != parent) _exit(127);
    dup2(output[1], 1);
    execvp(argv[0], argv.data());
    _exit(127);
  }
  // While the parent held a write end, a child that exits early would never show as end of file in
  // readPort.
  close(output[1]);
  if (child.pid > 0) child.port = readPort(output[0]);
  close(output[0]);
  return child;
}

void stopListeningChild(const ListeningChild& child) {
  // kill with pid -1 would signal every process this user may signal, and 0 the whole process
  // group.
  if (child.pid <= 0) return;
  kill(child.pid, SIGKILL);
  while (waitpid(child.pid, nullptr, 0) < 0 && errno == EINTR) {
  }
}

bool waitUntil(const std::function<bool()>& done, std::chrono::milliseconds timeout) {
  const auto giveUp = std::chrono::steady_clock::now() + timeout;
  // The condition comes before the clock, so done runs at least once even with a zero timeout.
  while (!done()) {
    if (std::chrono::steady_clock::now() >= giveUp) return false;
    std::this_thread::sleep_for(std::chrono::milliseconds(20));
  }
  return true;
}

std::string pythonInterpreter() {
  return access("/usr/bin/python3", X_OK) == 0 ? "/usr/bin/python3" : "python3";
}

std::string supportScript(const std::string& name) {
  // A run as another user is pointed at copies it can reach (rerunAsUnprivilegedUser).
  const char* copies = std::getenv("PELKOR_TEST_SUPPORT_DIR");
  return std::string(copies != nullptr && *copies != '\0' ? copies : PELKOR_TEST_SUPPORT_DIR) + "/" + name;
}

}  // namespace testsupport
