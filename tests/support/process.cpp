/*
 * Starts a program with fork and execve, feeds its standard input and gathers both output streams
 * in one polling loop, until the streams have closed and the process is reaped. run() prepares the
 * descriptors, execChild() turns the forked copy into the program, and the loop calls drain() on
 * non-blocking pipes so that neither side can stall the other. rerunAsUnprivilegedUser() builds on
 * this: it fills a directory through ReachableCopies, points the environment at the copies and
 * hands the current test to run() under another user.
 */
#include "support/process.h"

#include <fcntl.h>
#include <grp.h>
#include <gtest/gtest.h>
#include <poll.h>
#include <pty.h>
#include <signal.h>
#include <sys/ioctl.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <iterator>
#include <optional>
#include <sstream>
#include <stdexcept>
#include <string_view>

#include "support/listening_child.h"

namespace testsupport {
namespace {

void setNonBlocking(int fd) { fcntl(fd, F_SETFL, fcntl(fd, F_GETFL) | O_NONBLOCK); }

// Reads what is available; returns false at end of file.
bool drain(int fd, std::string& into) {
  char buffer[65536];
  for (;;) {
    const ssize_t n = read(fd, buffer, sizeof buffer);
    if (n > 0) {
      into.append(buffer, static_cast<std::size_t>(n));
      continue;
    }
    if (n == 0) return false;
    // An empty pipe or an interrupted call leaves the stream open for the next pass of run();
    // other errors count as its end, so the loop there does not wait on a broken descriptor.
    return errno == EAGAIN || errno == EINTR;
  }
}

struct Child {
  pid_t pid = -1;
  int outRead = -1, errRead = -1, inWrite = -1, inReadCopy = -1, terminal = -1;
};

// Runs in the forked child and never returns: failures leave through _exit, so the copied test
// process runs no exit handlers and flushes no inherited stdio buffers.
[[noreturn]] void execChild(const RunOptions& options, const std::string& binary, int inFd, int outFd,
                            int errFd) {
  // TIOCSCTTY needs a session leader without a controlling terminal, so the new session comes
  // before it.
  if (options.input == Input::kTerminal) setsid();
  if (options.input == Input::kClosed) {
    close(0);
  } else {
    dup2(inFd, 0);
    if (options.input == Input::kTerminal) ioctl(0, TIOCSCTTY, 0);
  }
  dup2(outFd, 1);
  dup2(errFd, 2);
  if (options.closeStdout) close(1);
  if (options.closeStderr) close(2);
  // The descriptors that run() gets from openpty() and dup() lack close-on-exec, so they are
  // closed by hand here.
  for (int fd = 3; fd < 1024; ++fd) close(fd);
  // Groups first: once the user is dropped, nothing else may be changed.
  if (options.user &&
      (setgroups(0, nullptr) != 0 || setresgid(*options.user, *options.user, *options.user) != 0 ||
       setresuid(*options.user, *options.user, *options.user) != 0)) {
    _exit(126);
  }

  std::vector<std::string> argStrings{binary};
  argStrings.insert(argStrings.end(), options.args.begin(), options.args.end());
  std::vector<char*> argv;
  // These pointers lead into argStrings, which must be complete first: a later insertion could
  // move the strings.
  for (auto& a : argStrings) argv.push_back(a.data());
  argv.push_back(nullptr);
  std::vector<std::string> envStrings;
  for (const auto& [key, value] : options.env) envStrings.push_back(key + "=" + value);
  std::vector<char*> envp;
  for (auto& e : envStrings) envp.push_back(e.data());
  envp.push_back(nullptr);
  // execve does not search PATH, so the binary must be given as a path. It returns only on
  // failure, which shows as status 127.
  execve(binary.c_str(), argv.data(), envp.data());
  _exit(127);
}

// Debian's "nobody": no file on the system belongs to it, nor to its group.
constexpr uid_t kUnprivilegedUser = 65534;

}  // namespace

// TempDir makes its directory with mkdtemp, whose mode 0700 would keep other users out.
ReachableCopies::ReachableCopies() {
  std::filesystem::permissions(dir_.path(), std::filesystem::perms(0755));
}

std::string ReachableCopies::add(const std::string& from, const std::string& name) const {
  const std::string to = dir_ / name;
  std::filesystem::create_directories(std::filesystem::path(to).parent_path());
  std::filesystem::permissions(std::filesystem::path(to).parent_path(), std::filesystem::perms(0755));
  std::filesystem::copy_file(from, to, std::filesystem::copy_options::overwrite_existing);
  std::filesystem::permissions(to, std::filesystem::perms(0755));
  return to;
}

bool rerunAsUnprivilegedUser() {
  // This also ends the recursion: the child is no longer root, gets false here and goes on with
  // the test body.
  if (geteuid() != 0) return false;
  const testing::TestInfo& test = *testing::UnitTest::GetInstance()->current_test_info();
  const std::string name = std::string(test.test_suite_name()) + "." + test.name();
  // That user may not reach the build tree or the sources (a clone in root's
  // home, mode 700): the child runs copies of this binary, of pelkor and of
  // the support scripts (the stand-in server, the test authority) from a
  // directory it can enter.
  const ReachableCopies copies;
  RunOptions options;
  options.binary = copies.add(std::filesystem::read_symlink("/proc/self/exe"), "tests");
  options.args = {"--gtest_filter=" + name};
  // A cross-built test binary runs under an emulator, which the kernel would
  // not start for it without a binfmt_misc registration: the copy runs
  // through the same emulator (the build's CMAKE_CROSSCOMPILING_EMULATOR).
  if (const char* emulator = std::getenv("PELKOR_TEST_EMULATOR"); emulator != nullptr && *emulator != '\0') {
    std::istringstream line(emulator);
    const std::vector<std::string> words{std::istream_iterator<std::string>(line),
                                         std::istream_iterator<std::string>()};
    // The copied program goes in front of its arguments, then the emulator's own options in front
    // of that. "/opt/emu -L /root" gives the binary /opt/emu and the arguments -L, /root, the
    // copied test binary and the filter.
    options.args.insert(options.args.begin(), options.binary);
    options.args.insert(options.args.begin(), words.begin() + 1, words.end());
    options.binary = words.front();
  }
  for (char** entry = environ; *entry != nullptr; ++entry) {
    const std::string_view variable(*entry);
    const std::size_t equals = variable.find('=');
    if (equals == std::string_view::npos) continue;
    const std::string_view key = variable.substr(0, equals);
    // The child runs this one test whatever shard the parent was (a shard
    // other than its own would run nothing) and writes no report over the parent's.
    if (key == "GTEST_SHARD_INDEX" || key == "GTEST_TOTAL_SHARDS" || key == "GTEST_SHARD_STATUS_FILE" ||
        key == "GTEST_OUTPUT")
      continue;
    options.env.emplace(key, variable.substr(equals + 1));
  }
  if (const auto pelkor = options.env.find("PELKOR_BINARY"); pelkor != options.env.end()) {
    pelkor->second = copies.add(pelkor->second, "pelkor");
  }
  const std::filesystem::path support = std::filesystem::path(supportScript("")).parent_path();
  for (const auto& entry : std::filesystem::directory_iterator(support)) {
    const std::string extension = entry.path().extension();
    if (extension == ".py" || extension == ".sh")
      copies.add(entry.path(), "support/" + entry.path().filename().string());
  }
  options.env["PELKOR_TEST_SUPPORT_DIR"] = copies.path() + "/support";
  options.user = kUnprivilegedUser;
  options.timeout = std::chrono::minutes(2);
  const RunResult result = run(options);
  // A filter that matched nothing would pass too: the child must have run this one test.
  EXPECT_EQ(result.status, 0) << "as user " << kUnprivilegedUser << ":\n" << result.out << result.err;
  EXPECT_NE(result.out.find("[  PASSED  ] 1 test."), std::string::npos)
      << "as user " << kUnprivilegedUser << ":\n"
      << result.out << result.err;
  return true;
}

std::string pelkorBinary() {
  const char* path = std::getenv("PELKOR_BINARY");
  if (path == nullptr || *path == '\0') throw std::runtime_error("PELKOR_BINARY is not set");
  return path;
}

std::map<std::string, std::string> minimalEnvironment(const std::string& home) {
  const char* path = std::getenv("PATH");
  return {{"PATH", path ? path : "/usr/bin:/bin"}, {"HOME", home}};
}

RunResult run(const RunOptions& options) {
  const std::string binary = options.binary.empty() ? pelkorBinary() : options.binary;
  int outPipe[2], errPipe[2], inPipe[2] = {-1, -1};
  if (pipe2(outPipe, O_CLOEXEC) != 0 || pipe2(errPipe, O_CLOEXEC) != 0) throw std::runtime_error("pipe");

  int childIn = -1;
  Child child;
  TempDir inputDir;
  switch (options.input) {
    case Input::kDevNull:
      childIn = open("/dev/null", O_RDONLY | O_CLOEXEC);
      break;
    case Input::kPipe:
      if (pipe2(inPipe, O_CLOEXEC) != 0) throw std::runtime_error("pipe");
      childIn = inPipe[0];
      // The flag belongs to the open pipe end, not to the descriptor number, so it survives the
      // dup2 onto descriptor 0 in the child.
      if (options.nonBlockingInput) setNonBlocking(childIn);
      child.inWrite = inPipe[1];
      // The parent keeps a read end of its own: bytes left unread can be counted after the child
      // has gone, and writing to a child that exited early raises no SIGPIPE.
      child.inReadCopy = dup(inPipe[0]);
      break;
    case Input::kRegularFile:
      childIn = open(inputDir.write("stdin", options.inputData).c_str(), O_RDONLY | O_CLOEXEC);
      break;
    case Input::kDirectory:
      childIn = open(inputDir.path().c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
      break;
    case Input::kTerminal: {
      int master = -1, slave = -1;
      if (openpty(&master, &slave, nullptr, nullptr, nullptr) != 0) throw std::runtime_error("openpty");
      child.terminal = master;
      childIn = slave;
      break;
    }
    case Input::kClosed:
      break;
  }

  const auto started = std::chrono::steady_clock::now();
  child.pid = fork();
  if (child.pid == 0) execChild(options, binary, childIn, outPipe[1], errPipe[1]);
  if (childIn >= 0) close(childIn);
  // While the parent held these write ends, its reads would never reach end of file and the loop
  // below would not finish.
  close(outPipe[1]);
  close(errPipe[1]);
  child.outRead = outPipe[0];
  child.errRead = errPipe[0];
  setNonBlocking(child.outRead);
  setNonBlocking(child.errRead);
  // A blocking write here could deadlock with a child that stops reading until its own output is
  // taken.
  if (child.inWrite >= 0) setNonBlocking(child.inWrite);

  RunResult result;
  result.startedAt = std::chrono::duration<double>(started.time_since_epoch()).count();
  std::size_t written = 0;
  bool outOpen = true, errOpen = true, exited = false;
  int waitStatus = 0;
  std::optional<std::chrono::steady_clock::time_point> resumeAt;
  const auto finishInput = [&] {
    if (child.inWrite >= 0 && !options.keepPipeOpen) {
      close(child.inWrite);
      child.inWrite = -1;
    }
  };
  // With nothing to write, the loop never gets to its own finishInput() calls, so the child's end
  // of file has to come from here.
  if (options.input == Input::kPipe && options.inputData.empty()) finishInput();

  while (outOpen || errOpen || !exited) {
    if (std::chrono::steady_clock::now() - started > options.timeout) {
      // The loop goes on after the kill, to take in what was already written and to reap the
      // child. A child killed here ends with status 137 (128 + 9).
      kill(child.pid, SIGKILL);
      result.timedOut = true;
    }
    std::vector<pollfd> fds;
    if (outOpen) fds.push_back({child.outRead, POLLIN, 0});
    if (errOpen) fds.push_back({child.errRead, POLLIN, 0});
    // The writer may pause once, after the first pauseAfter bytes.
    std::size_t writable = options.inputData.size() - written;
    // With 10 bytes of input and pauseAfter 4, writable is 4 at first; once those are written it
    // is 0 and the pause begins. A set resumeAt switches this limit off, so the other 6 go out
    // afterwards. The inner min keeps the unsigned subtraction from wrapping.
    if (options.pause.count() > 0 && !resumeAt) {
      writable = std::min(writable, options.pauseAfter - std::min(written, options.pauseAfter));
      if (writable == 0) resumeAt = std::chrono::steady_clock::now() + options.pause;
    }
    if (resumeAt && std::chrono::steady_clock::now() < *resumeAt) writable = 0;
    const bool writing = child.inWrite >= 0 && writable > 0;
    if (writing) fds.push_back({child.inWrite, POLLOUT, 0});
    // The wait is cut at 10 ms because the child's exit, the timeout and the end of a pause do not
    // by themselves make a descriptor ready.
    poll(fds.data(), fds.size(), 10);
    if (outOpen) outOpen = drain(child.outRead, result.out);
    if (errOpen) errOpen = drain(child.errRead, result.err);
    if (writing) {
      const ssize_t n = write(child.inWrite, options.inputData.data() + written, writable);
      if (n > 0) written += static_cast<std::size_t>(n);
      if (n < 0 && errno != EAGAIN && errno != EINTR) finishInput();
      if (written == options.inputData.size()) finishInput();
    }
    if (!exited && waitpid(child.pid, &waitStatus, WNOHANG) == child.pid) exited = true;
  }
  result.elapsed =
      std::chrono::duration_cast<std::chrono::milliseconds>(std::chrono::steady_clock::now() - started);
  result.status = WIFEXITED(waitStatus) ? WEXITSTATUS(waitStatus) : 128 + WTERMSIG(waitStatus);

  if (child.inReadCopy >= 0) {
    int unread = 0;
    ioctl(child.inReadCopy, FIONREAD, &unread);
    result.pipeBytesUnread = static_cast<std::size_t>(unread);
    close(child.inReadCopy);
  }
  if (child.inWrite >= 0) close(child.inWrite);
  // The master side stays open until now because closing it earlier would hang up the child's
  // terminal.
  if (child.terminal >= 0) close(child.terminal);
  close(child.outRead);
  close(child.errRead);
  return result;
}

}  // namespace testsupport
