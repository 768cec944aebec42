// The real binary behind a forward proxy: an HTTPS proxy is verified against
// the same trusted roots as the server, and a proxy variable that names no
// usable proxy fails the delivery instead of being passed by.
#include <gtest/gtest.h>

#include <map>
#include <optional>
#include <string>
#include <vector>

#include "e2e/delivery_fixture.h"
#include "support/case_name.h"
#include "support/connect_proxy.h"

namespace {

using testsupport::CertificateKind;
using testsupport::ConnectProxy;
using testsupport::DeliveryFixture;
using testsupport::kDeliveryFailed;
using testsupport::NtfyStubServer;
using testsupport::RunResult;
using testsupport::TokenIn;
using namespace std::chrono_literals;

class Proxy : public DeliveryFixture {
 protected:
  Proxy() : DeliveryFixture(TokenIn::kEnvironment, 30s) {}

  // A directory holding the test authority under its subject hash, as a
  // system's store does.
  std::string hashedDirectory() const {
    home_.symlink("roots/authority.pem", testsupport::testAuthorityFile());
    testsupport::RunOptions options;
    options.binary = "/usr/bin/env";
    options.args = {"openssl", "rehash", home_ / "roots"};
    options.env = testsupport::minimalEnvironment("/");
    const RunResult result = testsupport::run(options);
    EXPECT_EQ(result.status, 0) << result.err;
    return home_ / "roots";
  }
};

// --- An HTTPS proxy and the trusted roots ---------------------------------------

// Where the roots come from: the fixture's SSL_CERT_FILE naming the test
// authority, or what the case puts in its place.
enum class Roots { kAuthorityFile, kHashedDirectory, kFifoFile };

struct TrustCase {
  const char* name;
  CertificateKind proxyCertificate;
  Roots roots;
  int status;
  int proxyHandshakeFailures;  // the client refused the proxy's certificate
};

class HttpsProxy : public Proxy, public testing::WithParamInterface<TrustCase> {
 protected:
  std::map<std::string, std::string> rootVariables(Roots roots) const {
    switch (roots) {
      case Roots::kAuthorityFile:
        return {};
      case Roots::kHashedDirectory:
        return {{"SSL_CERT_FILE", ""}, {"SSL_CERT_DIR", hashedDirectory()}};
      case Roots::kFifoFile:
        return {{"SSL_CERT_FILE", home_.fifo("roots.fifo")}};
    }
    return {};
  }
};

// The proxy's certificate is checked against the roots the user named, never
// against the system's alone; a proxy they do not vouch for gets nothing.
TEST_P(HttpsProxy, IsVerifiedAgainstTheServersRoots) {
  const TrustCase& c = GetParam();
  NtfyStubServer server;
  ConnectProxy proxy(c.proxyCertificate);
  ASSERT_TRUE(server.ready());
  ASSERT_TRUE(proxy.ready());
  auto env = rootVariables(c.roots);
  env["https_proxy"] = proxy.url();

  const RunResult result = send(server, {.args = {"--verbose", "disk full"}, .env = env});

  expectOutcome(result, c.status, kDeliveryFailed);
  if (c.status == 0) {
    EXPECT_EQ(proxy.tunnels(), std::vector<std::string>{"127.0.0.1:" + std::to_string(server.port())});
    EXPECT_EQ(server.requests().size(), 1u);
    EXPECT_EQ(proxy.handshakeFailures(), 0);
  } else {
    EXPECT_TRUE(proxy.waitForHandshakeFailures(c.proxyHandshakeFailures, 5s));
    EXPECT_EQ(proxy.handshakeFailures(), c.proxyHandshakeFailures);
    EXPECT_TRUE(proxy.tunnels().empty());
    EXPECT_TRUE(server.requests().empty());
  }
}

INSTANTIATE_TEST_SUITE_P(
    Roots, HttpsProxy,
    testing::Values(
        TrustCase{"AuthorityInSslCertFile", CertificateKind::kTrusted, Roots::kAuthorityFile, 0, 0},
        TrustCase{"AuthorityInSslCertDir", CertificateKind::kTrusted, Roots::kHashedDirectory, 0, 0},
        TrustCase{"UnknownAuthority", CertificateKind::kUntrusted, Roots::kAuthorityFile, 4, 1},
        TrustCase{"ExpiredCertificate", CertificateKind::kExpired, Roots::kAuthorityFile, 4, 1},
        // The name is checked once the handshake is done, so the proxy sees none fail.
        TrustCase{"CertificateForAnotherHost", CertificateKind::kWrongHost, Roots::kAuthorityFile, 4, 0},
        // Refused before any connection, as for the server.
        TrustCase{"SslCertFileIsAFifo", CertificateKind::kTrusted, Roots::kFifoFile, 4, 0}),
    testsupport::CaseName());

// --- A proxy variable that names no usable proxy -----------------------------------

struct MalformedCase {
  const char* name;
  const char* variable;
  const char* value;
};

class MalformedProxy : public Proxy, public testing::WithParamInterface<MalformedCase> {};

// Going straight to the server instead would pass by a proxy the user set up
// on purpose: the run fails at once, and the server hears nothing.
TEST_P(MalformedProxy, FailsTheDeliveryAtOnce) {
  const MalformedCase& c = GetParam();
  NtfyStubServer server;
  ASSERT_TRUE(server.ready());

  const RunResult result = send(server, {.env = {{c.variable, c.value}}});

  expectFailure(result, 4, kDeliveryFailed);
  EXPECT_LT(result.elapsed, 5s);
  EXPECT_TRUE(server.requests().empty());
  EXPECT_EQ(server.handshakeFailures(), 0);
}

INSTANTIATE_TEST_SUITE_P(
    Values, MalformedProxy,
    testing::Values(MalformedCase{"UnclosedBracket", "https_proxy", "http://[::1"},
                    MalformedCase{"PortOutOfRange", "HTTPS_PROXY", "http://127.0.0.1:99999"},
                    MalformedCase{"SchemeNoProxySpeaks", "https_proxy", "ftp://127.0.0.1:3128"},
                    MalformedCase{"SpaceInTheHost", "all_proxy", "http://proxy host:3128"},
                    MalformedCase{"NoHost", "ALL_PROXY", "http://:3128"}),
    testsupport::CaseName());

}  // namespace
