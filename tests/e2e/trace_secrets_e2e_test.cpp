// The real binary's trace hunted for secrets: whatever text carries them
// (libcurl's error for a proxy variable it refuses, a server that echoes the
// request in its reason phrase), no piece of 6 bytes of the token, a proxy's
// password or user name, or the message reaches a trace line.  Lines stay
// bounded and show what they hold, in its order.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "e2e/delivery_fixture.h"
#include "support/case_name.h"
#include "support/connect_proxy.h"

namespace {

using testsupport::Answer;
using testsupport::CertificateKind;
using testsupport::DeliveryFixture;
using testsupport::expectNoPieceOf;
using testsupport::Invocation;
using testsupport::kDeliveryFailed;
using testsupport::NtfyStubServer;
using testsupport::RunResult;
using testsupport::TokenIn;
using namespace std::chrono_literals;

const std::string kSecretToken = "tk_Wm4hZr8qNc2Lx7";
const std::string kBody = "message-Gv5tPj9Kd3Yb, the rest of the disk report";
const std::string kProxyUser = "proxyuser-Ub7Hn";
const std::string kProxyPassword = "s3cretPW-Rq6Zt";
// Percent-encoded in the variable; the password libcurl would send is the decoded one.
const std::string kEncodedPassword = "pw%40Xk3Jm%2Fv9Te";
const std::string kDecodedPassword = "pw@Xk3Jm/v9Te";
// The bound, its "…(N bytes more)" and the prefix.
constexpr std::size_t kLongestLine = 15 + 400 + 40;

class TraceSecrets : public DeliveryFixture {
 protected:
  TraceSecrets() : DeliveryFixture(TokenIn::kEnvironment, 40s) {}

  RunResult traced(const NtfyStubServer& server, std::map<std::string, std::string> env = {}) {
    Invocation invocation{.args = {kBody}, .token = kSecretToken, .env = std::move(env)};
    invocation.env["PELKOR_DEBUG"] = "1";
    return send(server, invocation);
  }

  // The run ends as without the trace: the status and the one last line.
  static void expectEnding(const RunResult& run, int status, const std::string& lastLine) {
    EXPECT_EQ(run.status, status) << run.err;
    EXPECT_TRUE(run.err.ends_with(lastLine)) << run.err;
  }

  static void expectNothingSecret(const RunResult& run) {
    for (const std::string& line : testsupport::linesOf(run.err)) {
      EXPECT_LE(line.size(), kLongestLine) << line.substr(0, 200);
    }
    for (const std::string& secret :
         {kSecretToken, kBody, kProxyUser, kProxyPassword, kEncodedPassword, kDecodedPassword}) {
      expectNoPieceOf(secret, run.out + run.err);
    }
  }
};

// --- proxy variables that libcurl refuses, quoting them whole --------------------

struct RefusedProxyCase {
  const char* name;
  const char* variable;
  std::string value;
};

class RefusedProxy : public TraceSecrets, public testing::WithParamInterface<RefusedProxyCase> {};

TEST_P(RefusedProxy, ItsCredentialsNeverShow) {
  const RefusedProxyCase& c = GetParam();
  NtfyStubServer server;
  ASSERT_TRUE(server.ready());
  const RunResult run = traced(server, {{c.variable, c.value}});
  expectEnding(run, 4, kDeliveryFailed);
  EXPECT_NE(run.err.find("request failed: "), std::string::npos) << run.err;
  expectNothingSecret(run);
}

const std::string kCredentials = kProxyUser + ":" + kProxyPassword + "@";

INSTANTIATE_TEST_SUITE_P(
    Forms, RefusedProxy,
    testing::Values(
        RefusedProxyCase{"PortOutOfRange", "https_proxy", "http://" + kCredentials + "127.0.0.1:99999"},
        RefusedProxyCase{"Ftp", "https_proxy", "ftp://" + kCredentials + "127.0.0.1:3128"},
        RefusedProxyCase{"Gopher", "HTTPS_PROXY", "gopher://" + kCredentials + "127.0.0.1:70"},
        RefusedProxyCase{"UnknownScheme", "all_proxy", "socks9://" + kCredentials + "127.0.0.1:1080"},
        RefusedProxyCase{"PercentEncoded", "https_proxy",
                         "http://" + kProxyUser + ":" + kEncodedPassword + "@127.0.0.1:99999"},
        RefusedProxyCase{"NoScheme", "ALL_PROXY", kCredentials + "127.0.0.1:99999"},
        // No scheme before the "://": the user name before it is a credential too.
        RefusedProxyCase{"SchemeLikePassword", "https_proxy",
                         kProxyUser + ":x://" + kProxyPassword + "@127.0.0.1:99999"}),
    testsupport::CaseName());

// --- a server that echoes the request ----------------------------------------------

struct EchoCase {
  const char* name;
  Answer answer;
  int status;
};

class ServerEcho : public TraceSecrets, public testing::WithParamInterface<EchoCase> {};

TEST_P(ServerEcho, NothingItEchoesShows) {
  const EchoCase& c = GetParam();
  NtfyStubServer server({c.answer});
  ASSERT_TRUE(server.ready());
  const RunResult run = traced(server);
  EXPECT_EQ(run.status, c.status) << run.err;
  EXPECT_NE(run.err.find("answer: HTTP/1.1 " + std::to_string(c.answer.status) + " "), std::string::npos)
      << run.err;
  EXPECT_NE(run.err.find("***"), std::string::npos) << "nothing was echoed:\n" << run.err;
  expectNothingSecret(run);
}

INSTANTIATE_TEST_SUITE_P(
    Reasons, ServerEcho,
    testing::Values(
        EchoCase{"AuthorizationField", {.status = 401, .reason = "Authorization: {authorization}"}, 3},
        EchoCase{"Body", {.status = 400, .reason = "bad message: {body}"}, 3},
        EchoCase{
            "BothRepeated", {.status = 500, .reason = "{body} {authorization} {body} {authorization}"}, 4},
        // The token across the bound ("Bearer " ends at byte 393 of the line):
        // masked before the line is cut, so no head of it shows.
        EchoCase{"BehindALongPrefix",
                 {.status = 403, .reason = std::string(365, 'y') + "{authorization}{body}"},
                 3}),
    testsupport::CaseName());

// --- lines that would be long or misleading -------------------------------------------

TEST_F(TraceSecrets, LongAnswersAreCutToTheBound) {
  const std::string longReason(100'000, 'r');
  NtfyStubServer server(
      {{.status = 429, .headers = {{"Retry-After", std::string(90'000, '7')}}, .reason = longReason},
       {.status = 200}});
  ASSERT_TRUE(server.ready());
  const RunResult run = traced(server);
  EXPECT_EQ(run.status, 0) << run.err.substr(0, 2000);
  EXPECT_NE(run.err.find("answer: HTTP/1.1 429 rrr"), std::string::npos);
  EXPECT_NE(run.err.find("\u2026(99"), std::string::npos) << run.err.substr(0, 4000);
  EXPECT_NE(run.err.find("rate limited (Retry-After 777"), std::string::npos);
  expectNothingSecret(run);
}

// Bidirectional and zero-width characters would reorder or hide what a line
// shows: they are escaped, as control bytes are.
TEST_F(TraceSecrets, InvisibleCharactersAreEscaped) {
  NtfyStubServer server({{.status = 404, .reason = "evil\u202Egnp.exe \u2066isolate\u2069 zero\u200Bwidth"}});
  ASSERT_TRUE(server.ready());
  const RunResult run = traced(server);
  EXPECT_EQ(run.status, 3);
  for (const char* raw : {"\u202E", "\u2066", "\u2069", "\u200B"})
    EXPECT_EQ(run.err.find(raw), std::string::npos);
  EXPECT_NE(run.err.find("evil\\u202egnp.exe \\u2066isolate\\u2069 zero\\u200bwidth"), std::string::npos)
      << run.err;
}

// An HTTPS proxy whose own certificate fails: the proxy's verify result is
// named, not the server's 0 (which would read as "the chain verified").
TEST_F(TraceSecrets, AProxysRefusedCertificateIsNamedAsTheProxys) {
  NtfyStubServer server;
  testsupport::ConnectProxy proxy(CertificateKind::kUntrusted);
  ASSERT_TRUE(server.ready());
  ASSERT_TRUE(proxy.ready());
  const RunResult run = traced(server, {{"https_proxy", proxy.url()}});
  expectEnding(run, 4, kDeliveryFailed);
  EXPECT_NE(run.err.find("(curl error 60, proxy certificate verify result "), std::string::npos) << run.err;
  EXPECT_EQ(run.err.find("certificate verify result 0"), std::string::npos) << run.err;
}

}  // namespace
