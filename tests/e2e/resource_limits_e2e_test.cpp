// The real binary under the limits whoever starts it can set: a file-size
// limit on its output, too little memory from start-up to delivery, and core
// dumps allowed while a send is under way.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <signal.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <iostream>
#include <iterator>
#include <map>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

#include "e2e/delivery_fixture.h"
#include "support/case_name.h"

namespace {

using testsupport::Action;
using testsupport::Answer;
using testsupport::DeliveryFixture;
using testsupport::Invocation;
using testsupport::NtfyStubServer;
using testsupport::RunResult;
using testsupport::TempDir;
using testsupport::TokenIn;
using namespace std::chrono_literals;

const std::string kOutOfMemory = "pelkor: out of memory\n";

long fileSize(const std::string& path) {
  struct stat status{};
  return stat(path.c_str(), &status) == 0 ? static_cast<long>(status.st_size) : -1;
}

std::string readFile(const std::filesystem::path& path) {
  std::ifstream in(path, std::ios::binary);
  return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

class ResourceLimits : public DeliveryFixture {
 protected:
  ResourceLimits() : DeliveryFixture(TokenIn::kEnvironment, 30s) {}
};

// --- A file-size limit on the output ------------------------------------

struct FileLimitCase {
  const char* name;
  std::vector<std::string> args;
  int answer;            // the server's status
  const char* redirect;  // the stream sent to the file: ">" or "2>"
  int status;
  std::size_t requests;
};

class FileSizeLimit : public ResourceLimits, public testing::WithParamInterface<FileLimitCase> {};

// Under ulimit -f 0 every write to the file fails; the run must still end
// with the status of what happened, not be killed by SIGXFSZ (status 153).
TEST_P(FileSizeLimit, AFailedWriteKeepsTheStatus) {
  const FileLimitCase& c = GetParam();
  NtfyStubServer server({Answer{.status = c.answer}});
  ASSERT_TRUE(server.ready());
  const std::string file = home_.path() + "/output";
  Invocation invocation{.args = c.args};
  invocation.launcher = {
      "/bin/bash", "-c",
      std::string("ulimit -f 0 && out=$1 && shift && exec \"$@\" ") + c.redirect + "\"$out\"", "bash", file};

  const RunResult result = send(server, invocation);

  EXPECT_EQ(result.status, c.status) << result.err;
  EXPECT_EQ(result.out, "");
  EXPECT_EQ(result.err, "");
  EXPECT_EQ(fileSize(file), 0);
  EXPECT_EQ(server.requests().size(), c.requests);
}

INSTANTIATE_TEST_SUITE_P(
    Output, FileSizeLimit,
    testing::Values(FileLimitCase{"ConfirmationAfterDelivery", {"--verbose", "disk full"}, 200, ">", 0, 1},
                    FileLimitCase{"UsageErrorLine", {"--priority", "loud", "disk full"}, 200, "2>", 2, 0},
                    FileLimitCase{"RefusalLine", {"disk full"}, 401, "2>", 3, 1},
                    FileLimitCase{"DeliveryFailureLine", {"disk full"}, 503, "2>", 4, 1}),
    testsupport::CaseName());

// --- Too little memory ------------------------------------------------------

// Not in a sanitizer build, where they could never run: AddressSanitizer
// reserves terabytes of address space up front.
#if !defined(__SANITIZE_ADDRESS__)

// bash sets the limit on itself, then becomes pelkor.
std::vector<std::string> withMemoryLimit(long kibibytes) {
  return {"/bin/bash", "-c", "ulimit -v " + std::to_string(kibibytes) + " && exec \"$@\"", "bash"};
}

// What a run under a memory limit may end with.  Libraries loaded with
// libcurl may complain on standard error first; the program's own line is the
// last one and the only one of its kind.
void expectHonestEnd(const RunResult& result, long limit) {
  SCOPED_TRACE("ulimit -v " + std::to_string(limit));
  ASSERT_FALSE(result.timedOut);
  const std::vector<std::string> lines = testsupport::linesOf(result.err);
  int own = 0;
  for (const std::string& line : lines) own += line.starts_with("pelkor: ") ? 1 : 0;
  switch (result.status) {
    case 0:
      EXPECT_EQ(result.out, "notification sent\n");
      EXPECT_EQ(own, 0) << result.err;
      break;
    case 2:
      EXPECT_EQ(result.err, kOutOfMemory);
      EXPECT_EQ(result.out, "");
      break;
    case 4:
      ASSERT_EQ(own, 1) << result.err;
      EXPECT_TRUE(lines.back() == "pelkor: out of memory" ||
                  lines.back() == "pelkor: notification delivery failed")
          << result.err;
      EXPECT_EQ(result.out, "");
      break;
    default:
      ADD_FAILURE() << "status " << result.status << "\n" << result.err;
  }
}

// Status 126 or 127 from below the limit the loader needs: the program never ran.
bool programRan(const RunResult& result) { return result.status != 126 && result.status != 127; }

// From the lowest limit at which the program runs at all up to the limits at
// which it delivers, every run ends in 0, 2 or 4 and its own line, never in a
// signal: allocation failures hit while the program starts, while it loads
// libcurl and while a request is under way.
TEST_F(ResourceLimits, EveryMemoryLimitEndsInAStatusAndOneLine) {
  NtfyStubServer server;
  ASSERT_TRUE(server.ready());
  const auto runUnder = [&](long limit) {
    Invocation invocation{.args = {"--verbose", "disk full"}};
    invocation.launcher = withMemoryLimit(limit);
    return send(server, invocation);
  };

  // The lowest limit, to 4 KiB, at which the loader lets the program start.
  // The search starts at 2 MiB, where the loader cannot map the C library on
  // Debian 12 or 13.  Far lower, below about 1 MiB, the process dies by a
  // signal before the loader can say so, and near that edge (at 1 MiB, on
  // Debian 13) it does so now and then, which would read as a run.
  long tooLow = 2048, enough = 256 * 1024;
  ASSERT_FALSE(programRan(runUnder(tooLow)));
  ASSERT_TRUE(programRan(runUnder(enough)));
  while (enough - tooLow > 4) {
    const long middle = (tooLow + enough) / 2;
    (programRan(runUnder(middle)) ? enough : tooLow) = middle;
  }

  // Fine enough to land inside the narrow bands where one allocation of many
  // fails, coarse enough to stay within seconds; done after a few deliveries in a row.
  constexpr long kStep = 64;
  constexpr int kDeliveriesToStop = 3;
  std::map<std::string, int> seen;  // "status: line" -> runs
  int deliveriesInARow = 0;
  long limit = enough;
  for (; deliveriesInARow < kDeliveriesToStop && limit < enough + 64 * 1024; limit += kStep) {
    const RunResult result = runUnder(limit);
    expectHonestEnd(result, limit);
    if (HasFailure()) return;  // one run's story is enough
    deliveriesInARow = result.status == 0 ? deliveriesInARow + 1 : 0;
    const std::vector<std::string> lines = testsupport::linesOf(result.err);
    ++seen[std::to_string(result.status) + ": " + (lines.empty() ? "" : lines.back())];
  }
  EXPECT_EQ(deliveriesInARow, kDeliveriesToStop) << "no delivery up to ulimit -v " << limit;

  std::ostringstream summary;
  summary << "ulimit -v from " << enough << " KiB in steps of " << kStep << " KiB to " << limit - kStep
          << " KiB:";
  for (const auto& [outcome, count] : seen) summary << " [" << outcome << "] x" << count;
  std::cout << summary.str() << "\n";
  RecordProperty("sweep", summary.str());
}

class HugeTokenInFile : public DeliveryFixture {
 protected:
  HugeTokenInFile() : DeliveryFixture(TokenIn::kFile, 60s) {}
};

// A 64 MiB token cannot even be read under a 96 MiB limit: nothing is sent.
TEST_F(HugeTokenInFile, EndsBeforeSendingWhenItDoesNotFit) {
  NtfyStubServer server;
  ASSERT_TRUE(server.ready());
  Invocation invocation;
  invocation.token = std::string(64 << 20, 't');
  invocation.launcher = withMemoryLimit(98304);

  const RunResult result = send(server, invocation);

  EXPECT_EQ(result.status, 2);
  EXPECT_EQ(result.err, kOutOfMemory);
  EXPECT_EQ(result.out, "");
  EXPECT_TRUE(server.requests().empty());
}

// --- Memory that runs out at a chosen moment --------------------------------

struct ChosenMomentCase {
  const char* name;
  const char* variable;  // what allocation_failure.cpp is told
  const char* value;
  int answer;
  int status;
  const char* out;
  const char* err;
  std::size_t requests;
};

class MemoryRunsOut : public ResourceLimits, public testing::WithParamInterface<ChosenMomentCase> {};

// A sandbox's library or libcurl that cannot be mapped ends the run as out of
// memory before anything is sent, never a send without the filter; a 2xx status line read before the
// memory runs out is a delivery, never a failure that would have it sent again.
TEST_P(MemoryRunsOut, TheRunEndsAsWhatHappened) {
  const ChosenMomentCase& c = GetParam();
  // A head that grows past 64 KiB once the status line is in.
  NtfyStubServer server({{.status = c.answer, .headers = {{"X-Padding", std::string(90000, 'p')}}}});
  ASSERT_TRUE(server.ready());
  Invocation invocation{.args = {"--verbose", "disk full"}};
  invocation.env["LD_PRELOAD"] = PELKOR_ALLOCATION_FAILURE;
  invocation.env[c.variable] = c.value;

  const RunResult result = send(server, invocation);

  EXPECT_EQ(result.status, c.status) << result.err;
  EXPECT_EQ(result.out, c.out);
  EXPECT_EQ(result.err, c.err);
  EXPECT_EQ(server.requests().size(), c.requests);
}

INSTANTIATE_TEST_SUITE_P(
    Moments, MemoryRunsOut,
    testing::Values(ChosenMomentCase{"SandboxLibraryUnmappable", "FAIL_AT_SECCOMP", "1", 200, 4, "",
                                     "pelkor: out of memory\n", 0},
                    ChosenMomentCase{"LibcurlUnmappable", "FAIL_AT_LIBRARY", "libcurl", 200, 4, "",
                                     "pelkor: out of memory\n", 0},
                    ChosenMomentCase{"AfterA2xxStatusLine", "FAIL_FROM_BYTES", "70000", 200, 0,
                                     "notification sent\n", "", 1},
                    // The same failure after a 503: the allocation did fail, and that is no delivery.
                    ChosenMomentCase{"AfterA5xxStatusLine", "FAIL_FROM_BYTES", "70000", 503, 4, "",
                                     "pelkor: notification delivery failed\n", 1}),
    testsupport::CaseName());

#endif  // !defined(__SANITIZE_ADDRESS__)

// --- Core dumps --------------------------------------------------------------

// Starts a program in `directory` with core dumps as large as the hard limit
// allows and SIGQUIT at its default action, whatever the test runner inherited
// (a shell's background job starts with it ignored).
pid_t spawnDumpable(const std::string& directory, std::vector<std::string> argv,
                    const std::map<std::string, std::string>& env) {
  std::vector<std::string> envStrings;
  for (const auto& [key, value] : env) envStrings.push_back(key + "=" + value);
  const pid_t pid = fork();
  if (pid != 0) return pid;
  rlimit limit{};
  getrlimit(RLIMIT_CORE, &limit);
  limit.rlim_cur = limit.rlim_max;
  setrlimit(RLIMIT_CORE, &limit);
  signal(SIGQUIT, SIG_DFL);
  sigset_t quit;
  sigemptyset(&quit);
  sigaddset(&quit, SIGQUIT);
  sigprocmask(SIG_UNBLOCK, &quit, nullptr);
  if (chdir(directory.c_str()) != 0) _exit(126);
  const int null = open("/dev/null", O_RDWR);
  for (int fd = 0; fd <= 2; ++fd) dup2(null, fd);
  std::vector<char*> args, envp;
  for (auto& word : argv) args.push_back(word.data());
  args.push_back(nullptr);
  for (auto& entry : envStrings) envp.push_back(entry.data());
  envp.push_back(nullptr);
  execve(args[0], args.data(), envp.data());
  _exit(127);
}

int quitAndWait(pid_t pid) {
  kill(pid, SIGQUIT);
  int status = 0;
  waitpid(pid, &status, 0);
  return status;
}

TEST_F(ResourceLimits, CoreDumpDuringASendShowsNoToken) {
  // The token only in the file, as most users keep it: it is in memory once
  // the settings are read and while the request waits for its answer.
  const std::string token = "tk_core_5e1f0a9c7d3b";
  NtfyStubServer server({{.action = Action::kHang}});
  ASSERT_TRUE(server.ready());
  std::map<std::string, std::string> env = testsupport::minimalEnvironment(home_.path());
  env["SSL_CERT_FILE"] = server.caFile();
  env["PELKOR_CONFIG"] =
      home_.write("config.json", "{\"server_url\": \"" + server.url() +
                                     "\", \"topic\": \"alerts\", \"token\": \"" + token + "\"}\n");

  // A program that may dump leaves a core here; otherwise nothing can be shown.
  const TempDir control;
  int controlStatus = 0;
  waitpid(spawnDumpable(control.path(), {"/bin/sh", "-c", "kill -QUIT $$"}, env), &controlStatus, 0);
  if (std::filesystem::is_empty(control.path())) {
    GTEST_SKIP()
        << "no core file is written to the working directory here (see /proc/sys/kernel/core_pattern)";
  }

  const TempDir cores;
  const pid_t pid = spawnDumpable(cores.path(), {testsupport::pelkorBinary(), "disk full"}, env);
  const auto giveUp = std::chrono::steady_clock::now() + 10s;
  while (server.requests().empty() && std::chrono::steady_clock::now() < giveUp) {
    std::this_thread::sleep_for(20ms);
  }
  ASSERT_EQ(server.requests().size(), 1u) << "the send never reached the server";
  const int status = quitAndWait(pid);
  ASSERT_TRUE(WIFSIGNALED(status));
  EXPECT_EQ(WTERMSIG(status), SIGQUIT);
  for (const auto& entry : std::filesystem::directory_iterator(cores.path())) {
    EXPECT_EQ(readFile(entry.path()).find(token), std::string::npos) << entry.path();
  }
}

}  // namespace
