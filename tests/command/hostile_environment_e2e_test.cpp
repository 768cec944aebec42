// The real binary in surroundings that work against it: a file-size limit on
// its output, too little memory, an international server name under any
// locale, and ports no connection can use.
#include <gtest/gtest.h>
#include <sys/stat.h>

#include <iostream>
#include <map>
#include <sstream>
#include <string>
#include <vector>

#include "command/delivery_fixture.h"
#include "support/case_name.h"

namespace {

using testsupport::Answer;
using testsupport::DeliveryFixture;
using testsupport::Invocation;
using testsupport::kDeliveryFailed;
using testsupport::NtfyStubServer;
using testsupport::RunResult;
using testsupport::TokenIn;
using namespace std::chrono_literals;

const std::string kOutOfMemory = "pelkor: out of memory\n";
const std::string kInvalidURL = "pelkor: ntfy server URL is invalid\n";

long fileSize(const std::string& path) {
  struct stat status {};
  return stat(path.c_str(), &status) == 0 ? static_cast<long>(status.st_size) : -1;
}

class HostileEnvironment : public DeliveryFixture {
 protected:
  HostileEnvironment() : DeliveryFixture(TokenIn::kEnvironment, 30s) {}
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

class FileSizeLimit : public HostileEnvironment, public testing::WithParamInterface<FileLimitCase> {};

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

std::vector<std::string> linesOf(const std::string& text) {
  std::vector<std::string> lines;
  std::istringstream in(text);
  for (std::string line; std::getline(in, line);) lines.push_back(line);
  return lines;
}

// What a run under a memory limit may end with.  Libraries loaded with
// libcurl may complain on standard error first; the program's own line is the
// last one and the only one of its kind.
void expectHonestEnd(const RunResult& result, long limit) {
  SCOPED_TRACE("ulimit -v " + std::to_string(limit));
  ASSERT_FALSE(result.timedOut);
  const std::vector<std::string> lines = linesOf(result.err);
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
TEST_F(HostileEnvironment, EveryMemoryLimitEndsInAStatusAndOneLine) {
  NtfyStubServer server;
  ASSERT_TRUE(server.ready());
  const auto runUnder = [&](long limit) {
    Invocation invocation{.args = {"--verbose", "disk full"}};
    invocation.launcher = withMemoryLimit(limit);
    return send(server, invocation);
  };

  // The lowest limit, to 4 KiB, at which the loader lets the program start.
  // (Far lower, at a few hundred KiB, the kernel cannot even set up the process.)
  long tooLow = 1024, enough = 256 * 1024;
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
    const std::vector<std::string> lines = linesOf(result.err);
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

#endif  // !defined(__SANITIZE_ADDRESS__)

// --- An international server name -------------------------------------------

const std::string kAsciiName = "xn--bcher-kva.test";

struct NameCase {
  const char* name;
  std::string host;                           // as configured
  std::map<std::string, std::string> locale;  // the locale variables of the run
};

class InternationalName : public HostileEnvironment, public testing::WithParamInterface<NameCase> {
 protected:
  // The name resolves only inside the run's own mount namespace, whose
  // /etc/hosts is a file of the test's.
  std::vector<std::string> withPrivateHosts() const {
    const std::string hosts = home_.write("hosts", "127.0.0.1 " + kAsciiName + "\n", 0644);
    return {"/usr/bin/unshare",
            "--mount",
            "--",
            "/bin/sh",
            "-c",
            "mount --bind \"$0\" /etc/hosts && exec \"$@\"",
            hosts};
  }
};

bool privateMountsWork() {
  testsupport::RunOptions options;
  options.binary = "/usr/bin/unshare";
  options.args = {"--mount", "--", "/bin/true"};
  options.env = testsupport::minimalEnvironment("/");
  return testsupport::run(options).status == 0;
}

// The request goes to the ASCII form of the name, is checked against a
// certificate for that form, and names it in Host, whatever the locale.
TEST_P(InternationalName, IsDeliveredUnderItsAsciiForm) {
  const NameCase& c = GetParam();
  if (!privateMountsWork()) GTEST_SKIP() << "needs a private mount namespace (root): unshare --mount failed";
  NtfyStubServer server;
  ASSERT_TRUE(server.ready());
  Invocation invocation{.args = {"--verbose", "disk full"}};
  invocation.serverUrl = "https://" + c.host + ":" + std::to_string(server.port());
  invocation.launcher = withPrivateHosts();
  invocation.env = c.locale;

  const RunResult result = send(server, invocation);

  EXPECT_EQ(result.status, 0) << result.err;
  EXPECT_EQ(result.out, "notification sent\n");
  EXPECT_EQ(result.err, "");
  const auto requests = server.requests();
  ASSERT_EQ(requests.size(), 1u);
  EXPECT_EQ(requests[0].header("Host"), kAsciiName + ":" + std::to_string(server.port()));
  EXPECT_EQ(requests[0].target, "/" + testsupport::kTopic);
}

const std::map<std::string, std::string> kNoLocale{};
const std::map<std::string, std::string> kUtf8Locale{{"LANG", "C.UTF-8"}, {"LC_ALL", "C.UTF-8"}};

INSTANTIATE_TEST_SUITE_P(
    Names, InternationalName,
    testing::Values(NameCase{"UnicodeInTheCLocale", "b\u00fccher.test", kNoLocale},
                    NameCase{"UnicodeInAUtf8Locale", "b\u00fccher.test", kUtf8Locale},
                    NameCase{"UpperCaseInTheCLocale", "B\u00dcCHER.test", kNoLocale},
                    NameCase{"PercentEscapedInTheCLocale", "b%C3%BCcher.test", kNoLocale},
                    NameCase{"AlreadyAscii", kAsciiName, kUtf8Locale}),
    testsupport::CaseName());

// --- Ports no connection can use ----------------------------------------------

struct PortCase {
  const char* name;
  long offset;  // added to the server's own port; -1 for the text alone
  const char* port;
};

class ImpossiblePort : public HostileEnvironment, public testing::WithParamInterface<PortCase> {};

// A configuration mistake, refused before any connection: a port that wraps
// round to the server's own must not reach it either.
TEST_P(ImpossiblePort, IsAnInvalidURL) {
  const PortCase& c = GetParam();
  NtfyStubServer server;
  ASSERT_TRUE(server.ready());
  const std::string port = c.offset < 0 ? c.port : std::to_string(server.port() + c.offset);
  Invocation invocation;
  invocation.serverUrl = "https://127.0.0.1:" + port;

  const RunResult result = send(server, invocation);

  expectFailure(result, 2, kInvalidURL);
  EXPECT_TRUE(server.requests().empty());
  EXPECT_EQ(server.handshakeFailures(), 0);
}

INSTANTIATE_TEST_SUITE_P(Ports, ImpossiblePort,
                         testing::Values(PortCase{"Zero", -1, "0"}, PortCase{"Zeros", -1, "00000"},
                                         PortCase{"JustAboveTheRange", -1, "65536"},
                                         PortCase{"FiveNines", -1, "99999"},
                                         PortCase{"ServersPortPlus65536", 65536, ""}),
                         testsupport::CaseName());

}  // namespace
