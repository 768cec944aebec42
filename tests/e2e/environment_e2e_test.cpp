// The real binary with what it inherits from whoever starts it: a variable
// that would have the TLS stack write its secrets, the longest host name, and
// a standard input left non-blocking.
#include <gtest/gtest.h>
#include <unistd.h>

#include <filesystem>
#include <string>
#include <vector>

#include "e2e/delivery_fixture.h"
#include "support/case_name.h"

namespace {

using testsupport::CertificateKind;
using testsupport::DeliveryFixture;
using testsupport::Input;
using testsupport::kDeliveryFailed;
using testsupport::NtfyStubServer;
using testsupport::RunOptions;
using testsupport::RunResult;
using testsupport::TempDir;
using testsupport::TokenIn;
using namespace std::chrono_literals;

// Runs the program through the inherited send() with one inherited condition altered, then judges
// its status, its standard error and what the stub server recorded. The token comes from the
// environment and a run is given 30 s. Each test makes its change in the adjust callback, which
// gets the run's options after the rest is set up, so what it writes there stands. The key log
// cases look at the file system afterwards, the host name case puts a wrapper command in front of
// the binary, and the slow writer cases control how standard input arrives.
class ProcessEnvironment : public DeliveryFixture {
 protected:
  ProcessEnvironment() : DeliveryFixture(TokenIn::kEnvironment, 30s) {}
};

// --- TLS key log -----------------------------------------------------------

struct KeyLogCase {
  const char* name;
  CertificateKind certificate;
  int status;
};

// WithParamInterface is mixed in because the fixture already derives from testing::Test;
// TestWithParam would bring in a second one.
class KeyLog : public ProcessEnvironment, public testing::WithParamInterface<KeyLogCase> {};

TEST_P(KeyLog, IsNeverWritten) {
  const KeyLogCase& c = GetParam();
  NtfyStubServer server({{.status = 200}}, c.certificate);
  ASSERT_TRUE(server.ready());
  // A fresh directory for each case, so that the emptiness check also catches a log written under
  // some other name.
  const TempDir keys;
  const std::string keyLog = keys.path() + "/keys.log";
  const RunResult result =
      send(server, {.args = {"--verbose", "disk full"},
                    .adjust = [&](RunOptions& options) { options.env["SSLKEYLOGFILE"] = keyLog; }});
  // A status of 0 calls for "notification sent", hence --verbose above; the failure line counts
  // only for the refused certificate.
  expectOutcome(result, c.status, kDeliveryFailed);
  EXPECT_FALSE(std::filesystem::exists(keyLog));
  EXPECT_TRUE(std::filesystem::is_empty(keys.path()));
}

INSTANTIATE_TEST_SUITE_P(Sends, KeyLog,
                         testing::Values(KeyLogCase{"delivered", CertificateKind::kTrusted, 0},
                                         KeyLogCase{"refusedCertificate", CertificateKind::kUntrusted, 4}),
                         testsupport::CaseName());

// --- Host name ---------------------------------------------------------------

// Words that run a command with its own host name, or nothing where this
// system gives no UTS namespace to the tests.
std::vector<std::string> ownHostnameWrapper() {
  const char* unshare = "/usr/bin/unshare";
  if (access(unshare, X_OK) != 0) return {};
  // Plain -u needs privilege; -r first maps the caller to root in a user namespace of its own. The
  // probe sets a name as well, since a namespace in which hostname fails is of no use.
  for (const std::vector<std::string>& flags : {std::vector<std::string>{"-u"}, {"-r", "-u"}}) {
    RunOptions probe;
    probe.binary = unshare;
    probe.env = testsupport::minimalEnvironment("/");
    probe.args = flags;
    probe.args.insert(probe.args.end(), {"/bin/sh", "-c", "hostname probe"});
    if (testsupport::run(probe).status == 0) {
      std::vector<std::string> words{unshare};
      words.insert(words.end(), flags.begin(), flags.end());
      return words;
    }
  }
  return {};
}

TEST_F(ProcessEnvironment, LongestHostNameOpensTheTitleWhole) {
  const std::vector<std::string> wrapper = ownHostnameWrapper();
  if (wrapper.empty()) GTEST_SKIP() << "cannot make a UTS namespace here (unshare -u)";
  // 12 characters and 52 digits make 64, the longest host name Linux accepts.
  const std::string name = "backup-host-" + std::string(52, '7');
  ASSERT_EQ(name.size(), 64u);
  NtfyStubServer server;
  ASSERT_TRUE(server.ready());
  const RunResult result =
      send(server, {.args = {"--title", "done", "disk full"}, .adjust = [&](RunOptions& options) {
                      std::vector<std::string> words(wrapper.begin() + 1, wrapper.end());
                      // The shell takes the word after its script as $0, here the name, and the
                      // rest as "$@": pelkor's path, then the arguments already in options.args.
                      // The run becomes unshare -u /bin/sh -c SCRIPT NAME pelkor --title done
                      // "disk full", and exec makes the status pelkor's own.
                      words.insert(words.end(), {"/bin/sh", "-c", "hostname \"$0\" && exec \"$@\"", name,
                                                 testsupport::pelkorBinary()});
                      options.args.insert(options.args.begin(), words.begin(), words.end());
                      options.binary = wrapper.front();
                    }});
  EXPECT_EQ(result.status, 0) << result.err;
  EXPECT_EQ(result.err, "");
  const auto requests = server.requests();
  ASSERT_EQ(requests.size(), 1u);
  EXPECT_EQ(requests[0].header("X-Title"), name + ": done");
}

// --- Non-blocking standard input ---------------------------------------------

struct SlowWriterCase {
  const char* name;
  std::string input;
  // Bytes written before the pause. In "twoParts" 6 bytes are "disk " and the first byte of the
  // two-byte letter, so the pause splits a character.
  std::size_t pauseAfter;
  int status;
  std::string line;  // on standard error
  std::string body;  // sent; empty: nothing sent
};

class SlowWriter : public ProcessEnvironment, public testing::WithParamInterface<SlowWriterCase> {};

TEST_P(SlowWriter, NonBlockingInputIsWaitedFor) {
  const SlowWriterCase& c = GetParam();
  NtfyStubServer server;
  ASSERT_TRUE(server.ready());
  // The arguments are emptied because an Invocation starts with a word, and words beside a pipe
  // are refused.
  const RunResult result = send(
      server, {.args = {}, .input = Input::kPipe, .inputData = c.input, .adjust = [&](RunOptions& options) {
                 // On a non-blocking pipe a read finds EAGAIN while the writer pauses; taking that
                 // for the end or for an error would lose the second part.
                 options.nonBlockingInput = true;
                 options.pauseAfter = c.pauseAfter;
                 options.pause = 400ms;
               }});
  EXPECT_EQ(result.status, c.status);
  EXPECT_EQ(result.err, c.line);
  EXPECT_GE(result.elapsed, 400ms);  // the pause came while the program was reading
  const auto requests = server.requests();
  ASSERT_EQ(requests.size(), c.body.empty() ? 0u : 1u);
  if (!c.body.empty()) {
    EXPECT_EQ(requests[0].body, c.body);
  }
}

INSTANTIATE_TEST_SUITE_P(
    Inputs, SlowWriter,
    testing::Values(SlowWriterCase{"twoParts", "disk \xc3\xa9tait full\n", 6, 0, "",
                                   "disk \xc3\xa9tait full"},
                    // The read limit holds across the wait: 4099 bytes are read, so the message is too long.
                    SlowWriterCase{"overTheLimit", std::string(5000, 'x'), 4000, 2,
                                   "pelkor: message exceeds 4096 bytes\n", ""}),
    testsupport::CaseName());

}  // namespace
