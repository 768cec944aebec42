// A helper program of the tests (a Python stand-in) run as a child process
// that listens on a port of its choosing and prints that port as its first
// line.  The child dies with the test process, whatever ends it.
#pragma once

#include <sys/types.h>

#include <chrono>
#include <functional>
#include <string>
#include <vector>

namespace testsupport {

struct ListeningChild {
  pid_t pid = -1;
  int port = 0;  // 0 when the child did not start in time
};

// Runs the program (words[0], searched in PATH) with its arguments.
ListeningChild startListeningChild(std::vector<std::string> words);

// Kills the child and waits for it; nothing when it never started.
void stopListeningChild(const ListeningChild& child);

// What a child records may come a little after the client has given up:
// checks `done` every 20 ms until it holds or `timeout` has passed, and says
// whether it held.
bool waitUntil(const std::function<bool()>& done, std::chrono::milliseconds timeout);

// Debian's interpreter, which install-deps provides, when it is there: a
// version manager's shim on PATH can take longer to start than the test runs.
std::string pythonInterpreter();

// A script of tests/support, by its file name.
std::string supportScript(const std::string& name);

}  // namespace testsupport
