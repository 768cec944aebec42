// The real binary with PELKOR_DEBUG: each way a send can fail is told apart by
// the trace, while the run ends exactly as it does without the variable (the
// same status, the same last line) and shows neither the token nor the
// message.  Help, parse errors and completion never change with it.
#include <gtest/gtest.h>
#include <sys/socket.h>
#include <unistd.h>

#include <algorithm>
#include <functional>
#include <optional>
#include <thread>

#include "e2e/delivery_fixture.h"
#include "support/case_name.h"
#include "support/loopback_port.h"

namespace {

using testsupport::Action;
using testsupport::Answer;
using testsupport::CertificateKind;
using testsupport::DeliveryFixture;
using testsupport::expectNoPieceOf;
using testsupport::Invocation;
using testsupport::kAuthenticationFailed;
using testsupport::kDeliveryFailed;
using testsupport::NtfyStubServer;
using testsupport::RunResult;
using testsupport::TokenIn;
using namespace std::chrono_literals;

// Distinctive, so that any piece of them in the output is found.
const std::string kSecretToken = "tk_Qz8vLm3Xw9Rb";
const std::string kBody = "body-Hj4kT7pN2c";
const std::string kProxyPassword = "pw-Sx6Yd1Fq";
const std::string kDebugPrefix = "pelkor: debug: ";

// Where the run is pointed.
enum class Target {
  kServer,        // the stand-in
  kRefusedPort,   // a port where nothing listens
  kUnresolvable,  // a name under .invalid that resolves nowhere
  kRefusedProxy,  // the stand-in, through a proxy (with a password) that refuses
  kPlainText,     // a server that answers in plain HTTP where TLS is expected
};

// A port on 127.0.0.1 that answers every connection with a plain-text HTTP
// answer and closes it: the TLS handshake fails in OpenSSL itself, so the
// trace can only name the cause with OpenSSL's own error strings.
class PlainTextPort {
 public:
  PlainTextPort() {
    if (listening_.port() == 0) return;
    answering_ = std::thread([fd = listening_.descriptor()] {
      static constexpr char kAnswer[] = "HTTP/1.1 400 Bad Request\r\nContent-Length: 0\r\n\r\n";
      for (int connection; (connection = accept4(fd, nullptr, nullptr, SOCK_CLOEXEC)) >= 0;) {
        char hello[512];
        [[maybe_unused]] const ssize_t got = read(connection, hello, sizeof hello);
        [[maybe_unused]] const ssize_t sent = write(connection, kAnswer, sizeof kAnswer - 1);
        close(connection);
      }
    });
  }
  ~PlainTextPort() {
    if (!answering_.joinable()) return;
    shutdown(listening_.descriptor(), SHUT_RDWR);  // ends the accept loop
    answering_.join();
  }
  PlainTextPort(const PlainTextPort&) = delete;
  PlainTextPort& operator=(const PlainTextPort&) = delete;
  int port() const { return listening_.port(); }

 private:
  testsupport::LoopbackPort listening_{testsupport::LoopbackPort::Mode::kListening};
  std::thread answering_;
};

struct TraceCase {
  const char* name;
  std::vector<Answer> script;
  CertificateKind certificate;
  Target target;
  int status;
  std::string lastLine;
  std::vector<std::string> told;  // what the trace must say
};

class DebugTrace : public DeliveryFixture, public testing::WithParamInterface<TraceCase> {
 protected:
  DebugTrace() : DeliveryFixture(TokenIn::kEnvironment, 40s) {}

  // The run of the case against a fresh stand-in, with or without the trace.
  RunResult runCase(const TraceCase& c, const std::string& debug) {
    NtfyStubServer server(c.script, c.certificate);
    EXPECT_TRUE(server.ready());
    Invocation invocation{.args = {"--verbose", kBody}, .token = kSecretToken};
    if (!debug.empty()) invocation.env["PELKOR_DEBUG"] = debug;
    switch (c.target) {
      case Target::kServer:
        break;
      case Target::kRefusedPort:
        invocation.serverUrl = "https://127.0.0.1:" + std::to_string(refusing_.port());
        break;
      case Target::kUnresolvable:
        // Only the private hosts file is asked: no query leaves the machine.
        invocation.serverUrl = "https://pelkor-trace.invalid:" + std::to_string(server.port());
        invocation.launcher = {"/usr/bin/unshare",
                               "--mount",
                               "--",
                               "/bin/sh",
                               "-c",
                               "mount --bind \"$0\" /etc/nsswitch.conf && mount --bind \"$1\" /etc/hosts && "
                               "shift && exec \"$@\"",
                               home_.write("nsswitch.conf", "hosts: files\n", 0644),
                               home_.write("hosts", "127.0.0.1 localhost\n", 0644)};
        break;
      case Target::kPlainText:
        invocation.serverUrl = "https://127.0.0.1:" + std::to_string(plainText_.port());
        break;
      case Target::kRefusedProxy:
        invocation.env["https_proxy"] =
            "http://trace-user:" + kProxyPassword + "@127.0.0.1:" + std::to_string(refusing_.port());
        break;
    }
    return send(server, invocation);
  }

  // Where nothing listens.
  testsupport::LoopbackPort refusing_{testsupport::LoopbackPort::Mode::kRefusing};
  PlainTextPort plainText_;
};

TEST_P(DebugTrace, TellsTheCauseAndEndsAsWithoutIt) {
  const TraceCase& c = GetParam();
  if (c.target == Target::kUnresolvable && !testsupport::privateMountsWork())
    GTEST_SKIP() << "needs a private mount namespace (root): unshare --mount failed";
  ASSERT_NE(refusing_.port(), 0);

  const RunResult plain = runCase(c, "");
  const RunResult traced = runCase(c, "1");

  expectOutcome(plain, c.status, c.lastLine);
  EXPECT_EQ(traced.status, plain.status);
  EXPECT_EQ(traced.out, plain.out);
  const std::vector<std::string> lines = testsupport::linesOf(traced.err);
  ASSERT_FALSE(lines.empty());
  if (c.status == 0) {
    EXPECT_TRUE(lines.back().starts_with(kDebugPrefix)) << traced.err;
  } else {
    EXPECT_EQ(lines.back() + "\n", c.lastLine) << traced.err;
    EXPECT_EQ(std::count(lines.begin(), lines.end(), lines.back()), 1) << traced.err;
  }
  for (std::size_t i = 0; i + (c.status == 0 ? 0 : 1) < lines.size(); ++i) {
    EXPECT_TRUE(lines[i].starts_with(kDebugPrefix)) << lines[i];
  }
  for (const std::string& fact : c.told)
    EXPECT_NE(traced.err.find(fact), std::string::npos) << fact << " missing in:\n" << traced.err;

  const std::string shown = traced.out + traced.err;
  expectNoPieceOf(kSecretToken, shown);
  expectNoPieceOf(kBody, shown);
  expectNoPieceOf(kProxyPassword, shown);
  EXPECT_EQ(shown.find("Authorization"), std::string::npos) << shown;
  EXPECT_EQ(shown.find("Bearer"), std::string::npos) << shown;
}

const Answer kRateLimited{.status = 429, .headers = {{"Retry-After", "0"}}};
const Answer kFiveSeconds{.status = 429, .headers = {{"Retry-After", "5"}}};

// Every exchange that got as far as TLS names its address and version.
const std::string kConnected = "pelkor: debug: Connected to ";
const std::string kTls = "pelkor: debug: SSL connection using TLSv1.";

INSTANTIATE_TEST_SUITE_P(
    Causes, DebugTrace,
    testing::Values(
        TraceCase{"UntrustedAuthority",
                  {{.status = 200}},
                  CertificateKind::kUntrusted,
                  Target::kServer,
                  4,
                  kDeliveryFailed,
                  {kConnected, "SSL certificate problem: ", "(curl error 60, certificate verify result "}},
        TraceCase{
            "WrongHostName",
            {{.status = 200}},
            CertificateKind::kWrongHost,
            Target::kServer,
            4,
            kDeliveryFailed,
            // The handshake ends, then the name does not match.
            {kConnected, kTls, "no alternative certificate subject name matches target", "(curl error 60"}},
        TraceCase{"UnresolvableName",
                  {{.status = 200}},
                  CertificateKind::kTrusted,
                  Target::kUnresolvable,
                  4,
                  kDeliveryFailed,
                  {"pelkor-trace.invalid", "(curl error 6)"}},
        TraceCase{"RefusedPort",
                  {{.status = 200}},
                  CertificateKind::kTrusted,
                  Target::kRefusedPort,
                  4,
                  kDeliveryFailed,
                  {"proxy: none", "(curl error 7)"}},
        TraceCase{"RefusingProxy",
                  {{.status = 200}},
                  CertificateKind::kTrusted,
                  Target::kRefusedProxy,
                  4,
                  kDeliveryFailed,
                  {"proxy: http://***@127.0.0.1:", "(from https_proxy)", "(curl error 7)"}},
        // OpenSSL's words for a failed handshake, which a run without the trace never loads.
        TraceCase{"PlainTextServer",
                  {{.status = 200}},
                  CertificateKind::kTrusted,
                  Target::kPlainText,
                  4,
                  kDeliveryFailed,
                  {kConnected, "SSL routines::wrong version number", "(curl error 35)"}},
        TraceCase{"Unauthorized",
                  {{.status = 401}},
                  CertificateKind::kTrusted,
                  Target::kServer,
                  3,
                  kAuthenticationFailed,
                  {kConnected, kTls, "answer: HTTP/1.1 401 ",
                   "attempt 1: ntfy authentication failed with status 401"}},
        TraceCase{"Forbidden",
                  {{.status = 403}},
                  CertificateKind::kTrusted,
                  Target::kServer,
                  3,
                  kAuthenticationFailed,
                  {kTls, "answer: HTTP/1.1 403 ", "attempt 1: ntfy authentication failed with status 403"}},
        TraceCase{"RateLimitedTwiceThenOk",
                  {kRateLimited, kRateLimited, {.status = 200}},
                  CertificateKind::kTrusted,
                  Target::kServer,
                  0,
                  "",
                  {"attempt 1 of 3", "answer: HTTP/1.1 429 ", "rate limited (Retry-After 0): waiting 0 ms",
                   "attempt 3 of 3", "answer: HTTP/1.1 200 "}},
        TraceCase{"ServerError",
                  {{.status = 500}},
                  CertificateKind::kTrusted,
                  Target::kServer,
                  4,
                  kDeliveryFailed,
                  {kTls, "answer: HTTP/1.1 500 ", "attempt 1: ntfy server failed with status 500"}},
        // Two waits of 5 s, then an answer that never comes: the third
        // request is cut off by the 20 s deadline of the whole delivery.
        TraceCase{"DeadlinePasses",
                  {kFiveSeconds, kFiveSeconds, {.action = Action::kHang}},
                  CertificateKind::kTrusted,
                  Target::kServer,
                  4,
                  kDeliveryFailed,
                  {"rate limited (Retry-After 5): waiting 5000 ms", "attempt 3 of 3", "(curl error 28)",
                   "attempt 3: the delivery deadline passed"}}),
    testsupport::CaseName());

// --- where the settings came from --------------------------------------------

struct SettingsCase {
  const char* name;
  // Prepares the run: the configuration file (or none) and the variables.
  std::function<void(const testsupport::TempDir& home, Invocation&)> prepare;
  int status;
  std::string lastLine;
  std::vector<std::string> told;  // "<home>" stands for the home directory
};

class SettingsTrace : public DeliveryFixture, public testing::WithParamInterface<SettingsCase> {
 protected:
  SettingsTrace() : DeliveryFixture(TokenIn::kEnvironment, 20s) {}
};

TEST_P(SettingsTrace, NamesTheFileAndTheSourceOfEachSetting) {
  const SettingsCase& c = GetParam();
  NtfyStubServer server;
  ASSERT_TRUE(server.ready());
  Invocation invocation{.args = {"--verbose", kBody}, .token = kSecretToken};
  c.prepare(home_, invocation);
  const RunResult plain = send(server, invocation);
  invocation.env["PELKOR_DEBUG"] = "true";
  const RunResult traced = send(server, invocation);

  expectOutcome(plain, c.status, c.lastLine);
  EXPECT_EQ(traced.status, plain.status);
  EXPECT_EQ(traced.out, plain.out);
  EXPECT_TRUE(traced.err.ends_with(plain.err)) << traced.err;
  for (std::string fact : c.told) {
    if (const auto at = fact.find("<home>"); at != std::string::npos) fact.replace(at, 6, home_.path());
    EXPECT_NE(traced.err.find(fact), std::string::npos) << fact << " missing in:\n" << traced.err;
  }
  expectNoPieceOf(kSecretToken, traced.out + traced.err);
  expectNoPieceOf(kBody, traced.out + traced.err);
}

const std::string kUnconfigured =
    "pelkor: ntfy server URL must be an HTTPS origin without credentials, path, query, or fragment\n";

INSTANTIATE_TEST_SUITE_P(
    Sources, SettingsTrace,
    testing::Values(
        SettingsCase{"NoFileAnywhere",
                     [](const testsupport::TempDir&, Invocation& invocation) {
                       invocation.env["PELKOR_CONFIG"] = "";  // removed: the default place is looked at
                     },
                     2,
                     kUnconfigured,
                     {"settings file: none at <home>/.config/pelkor/config.json",
                      "settings: server_url not set, topic not set, token from PELKOR_TOKEN"}},
        SettingsCase{"EmptyFile",
                     [](const testsupport::TempDir& home, Invocation& invocation) {
                       invocation.configPath = home.write("empty.json", "", 0600);
                     },
                     2,
                     "pelkor: decode pelkor config: EOF\n",
                     {"settings file: <home>/empty.json (PELKOR_CONFIG)"}},
        SettingsCase{"ReadableByOthers",
                     [](const testsupport::TempDir& home, Invocation& invocation) {
                       invocation.configPath = home.write("shared.json", "{}\n", 0644);
                     },
                     2,
                     "pelkor: pelkor config must be owner-only\n",
                     {"settings file: <home>/shared.json (PELKOR_CONFIG)"}},
        SettingsCase{
            "VariablesOverTheFile",
            [](const testsupport::TempDir&, Invocation& invocation) {
              invocation.env["PELKOR_TOPIC"] = "other_topic";
            },
            0,
            "",
            {"settings: server_url from the file, topic from PELKOR_TOPIC over the file's, token from "
             "PELKOR_TOKEN over the file's",
             "server https://127.0.0.1:", ", topic other_topic"}}),
    testsupport::CaseName());

// --- runs that never send ------------------------------------------------------

class QuietRuns : public testing::Test {
 protected:
  // Without the variable when `debug` is empty.
  RunResult run(const std::vector<std::string>& args, const std::optional<std::string>& debug) {
    testsupport::RunOptions options;
    options.args = args;
    options.env = testsupport::minimalEnvironment(home_.path());
    if (debug) options.env["PELKOR_DEBUG"] = *debug;
    options.timeout = 10s;
    return testsupport::run(options);
  }

  void expectSameAsWithout(const std::vector<std::string>& args, const std::vector<std::string>& words) {
    const RunResult plain = run(args, std::nullopt);
    for (const std::string& debug : words) {
      SCOPED_TRACE(testing::PrintToString(args) + " PELKOR_DEBUG=" + debug);
      const RunResult traced = run(args, debug);
      EXPECT_EQ(traced.status, plain.status);
      EXPECT_EQ(traced.out, plain.out);
      EXPECT_EQ(traced.err, plain.err);
    }
  }

  testsupport::TempDir home_;
};

const std::vector<std::string> kOnWords = {"1",   "t",   "T",   "TRUE", "true", "True",
                                           "yes", "Yes", "YES", "on",   "On",   "ON"};
const std::vector<std::string> kOffWords = {"", "0", "false", "f", "FALSE", "no", "off", "2", " 1", "yes "};

// Help, parse errors, completion and a priority refused before any setting
// is read: the same bytes whatever the variable holds.
TEST_F(QuietRuns, RunsThatNeverSendAreTheSameWithTheVariable) {
  for (const auto& args : std::vector<std::vector<std::string>>{{"--help"},
                                                                {"--bogus"},
                                                                {"completion", "bash"},
                                                                {"__complete", "--pri"},
                                                                {"--priority", "loud", "x"}}) {
    expectSameAsWithout(args, kOnWords);
    expectSameAsWithout(args, kOffWords);
  }
}

// Off means off: a send that reads the settings (none here) is byte for byte
// today's with every word that is not true, the empty one included.
TEST_F(QuietRuns, SendWithAFalseWordIsTheSameAsWithout) { expectSameAsWithout({"x"}, kOffWords); }

}  // namespace
