// Runs the real binary as a child process with the standard input a test
// asks for (pipe, regular file, /dev/null, terminal, directory, closed) and captures its
// standard output, standard error and exit status.
#pragma once

#include <sys/types.h>

#include <chrono>
#include <map>
#include <optional>
#include <string>
#include <vector>

#include "support/temp_dir.h"

namespace testsupport {

// Directory: a directory opened for reading, so that every read fails.
enum class Input { kDevNull, kPipe, kRegularFile, kTerminal, kDirectory, kClosed };

struct RunOptions {
  std::vector<std::string> args;           // after the program's name
  std::map<std::string, std::string> env;  // the child's whole environment
  Input input = Input::kDevNull;
  std::string inputData;      // for Pipe and RegularFile
  bool keepPipeOpen = false;  // Pipe: the writer never finishes
  bool closeStdout = false;   // start the child with descriptor 1 closed
  bool closeStderr = false;   // start the child with descriptor 2 closed
  std::chrono::milliseconds timeout{30000};
  std::string binary;                  // defaults to pelkorBinary()
  bool nonBlockingInput = false;       // Pipe: the child's end is in non-blocking mode
  std::size_t pauseAfter = 0;          // Pipe: the writer stops after this many bytes
  std::chrono::milliseconds pause{0};  // and waits this long before the rest (0: no pause)
  std::optional<uid_t> user;           // run as this user and group, with no other groups
};

struct RunResult {
  int status = -1;  // exit status, or 128 + signal
  std::string out;
  std::string err;
  bool timedOut = false;
  std::chrono::milliseconds elapsed{0};
  // When the child was started, in seconds of the monotonic clock: the clock
  // the stub server stamps requests with, so the two can be compared.
  double startedAt = 0;
  std::size_t pipeBytesUnread = 0;  // Pipe: what the child left in the pipe
};

RunResult run(const RunOptions& options);

// Copies of files (programs, libraries, scripts) in a directory that any user
// can enter, for a run as another user whatever the modes of the directories
// above the build tree (a clone in root's home, mode 700, or in a mktemp -d
// directory).  Removed with the object.
class ReachableCopies {
 public:
  ReachableCopies();
  // Copies `from` (links followed) to <path()>/<name>, mode 0755, and returns that path.
  std::string add(const std::string& from, const std::string& name) const;
  const std::string& path() const { return dir_.path(); }

 private:
  TempDir dir_;
};

// File modes do not bind root, so a test of them would prove nothing as root.
// Such a test calls this first: when the tests run as root it runs the current
// test again, as a child process of a user and group that own nothing, records
// that run's result as its own and returns true (the caller returns at once);
// otherwise it returns false and the test goes on here.
bool rerunAsUnprivilegedUser();

// The binary under test, from PELKOR_BINARY.
std::string pelkorBinary();

// An environment with nothing but PATH and the given HOME.
std::map<std::string, std::string> minimalEnvironment(const std::string& home);

}  // namespace testsupport
