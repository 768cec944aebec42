// The real binary run against the local HTTPS stand-in: one invocation, the
// checks every run shares, and the lines a run can end with.
#pragma once

#include <gtest/gtest.h>

#include <chrono>
#include <cstddef>
#include <functional>
#include <map>
#include <string>
#include <vector>

#include "support/ntfy_server.h"
#include "support/process.h"

namespace testsupport {

inline const std::string kToken = "tk_e2e_9f3c1d7b2a";
inline const std::string kTopic = "alerts";
inline const std::string kDeliveryFailed = "pelkor: notification delivery failed\n";
inline const std::string kAuthenticationFailed = "pelkor: notification authentication failed\n";
inline const std::string kRejected = "pelkor: notification rejected by server\n";

// Where a run finds its token.
enum class TokenIn {
  kEnvironment,  // PELKOR_TOKEN, so that any byte can be tried; the file's own token is replaced whole
  kFile,         // the configuration file alone
};

struct Invocation {
  std::vector<std::string> args = {"disk full"};
  testsupport::Input input = testsupport::Input::kDevNull;
  std::string inputData{};
  std::string serverUrl{};  // empty: the server's own
  std::string urlSuffix{};  // appended to the server URL
  std::string token = kToken;
  std::string configPath{};  // empty: an owner-only file naming the server
  bool closeStdout = false;
  bool closeStderr = false;
  // A program that runs pelkor: its path and arguments, then pelkor's path and
  // arguments are appended (a shell that sets a limit first, say).  Empty: pelkor itself.
  std::vector<std::string> launcher{};
  // Set over the rest of the run's environment; an empty value removes the variable.
  std::map<std::string, std::string> env{};
  // Last changes to the run (odd input, signals), once everything else is set up.
  std::function<void(testsupport::RunOptions&)> adjust{};
};

// A script of answers and how the run it serves must end.
struct OutcomeCase {
  const char* name;
  std::vector<testsupport::Answer> script;
  int status;
  std::string line;  // on standard error; for 0, "notification sent" on standard output
  std::size_t requests;
};

// The lines of a text that ends in a line feed, without their line feeds.
std::vector<std::string> linesOf(const std::string& text);

// Fails for every run of `length` bytes of `secret` found in `output`.
void expectNoPieceOf(const std::string& secret, const std::string& output, std::size_t length = 6);

// Whether a run can be given a mount namespace of its own (unshare --mount,
// which needs root), where a file of the test's stands in for a system file.
bool privateMountsWork();

// What a run decided about time, as its trace (PELKOR_DEBUG) tells it: the
// attempts it began and each wait it chose between them.  Tests of timing
// judge these rather than the wall clock, which a busy machine stretches.
struct TracedTiming {
  int attempts = 0;
  std::vector<long> waitsMs{};
  // Standard error without the trace: what an untraced run would print.
  std::string untracedErr{};
};
TracedTiming tracedTiming(const std::string& err);

// The client's own limit for one request; a run that failed in less than
// this did not wait for a time limit.
inline constexpr std::chrono::seconds kRequestLimit{10};

// Seconds from a run's start to the arrival of its first request: starting,
// reading its settings, connecting and the handshake, on the machine as busy
// as it is now.  A request sent again, or the end of a run that gave up,
// needs no more of these than the first request did, so a bound on how late
// either may come adds this to an idle machine's margin: a fixed margin alone
// fails whenever the machine is busy.
double timeToFirstRequest(const RunResult& result, const RecordedRequest& first);

class DeliveryFixture : public testing::Test {
 protected:
  DeliveryFixture(TokenIn tokenIn, std::chrono::seconds timeout) : tokenIn_(tokenIn), timeout_(timeout) {}

  // Runs pelkor with the configuration the invocation asks for, and the test
  // authority as the only trusted one.  Whatever happens, the run must end in
  // time and the token must not be shown.
  testsupport::RunResult send(const testsupport::NtfyStubServer& server, const Invocation& invocation = {});

  static void expectFailure(const testsupport::RunResult& result, int status, const std::string& line);

  // Status 0: "notification sent" on standard output (for a --verbose run) and
  // nothing on standard error; any other: the failure line alone.
  static void expectOutcome(const testsupport::RunResult& result, int status, const std::string& line);

  testsupport::TempDir home_;

 private:
  TokenIn tokenIn_;
  std::chrono::seconds timeout_;
};

}  // namespace testsupport
