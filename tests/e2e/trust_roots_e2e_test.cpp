// Which roots the real binary trusts when it delivers to the local HTTPS
// stand-in: a hashed certificate directory, the bundle it falls back to,
// SSL_CERT_FILE and SSL_CERT_DIR, and trust settings that could block the run.
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <filesystem>
#include <map>
#include <string>

#include "e2e/delivery_fixture.h"
#include "support/case_name.h"

namespace {

using testsupport::Answer;
using testsupport::CertificateKind;
using testsupport::DeliveryFixture;
using testsupport::Invocation;
using testsupport::kDeliveryFailed;
using testsupport::NtfyStubServer;
using testsupport::OutcomeCase;
using testsupport::RunResult;
using testsupport::TokenIn;
using namespace std::chrono_literals;

// The name a hashed-directory lookup gives the authority: its subject hash.
std::string subjectHash(const std::string& certificate) {
  testsupport::RunOptions options;
  options.binary = "/usr/bin/env";
  options.args = {"openssl", "x509", "-subject_hash", "-noout", "-in", certificate};
  options.env = testsupport::minimalEnvironment("/");
  const RunResult result = testsupport::run(options);
  EXPECT_EQ(result.status, 0) << result.err;
  return result.out.substr(0, result.out.find('\n'));
}

// Directories of roots, laid out as a system's store is: entries named by
// subject hash, linking to the certificate files.
//   with-authority/    <hash>.0 -> the stand-in's authority
//   other-roots/       a lookup entry under another hash only
//   fifo-entry/        <hash>.0 is a FIFO
//   fifo-later/        <hash>.0 -> the authority, <hash>.1 -> a FIFO (every entry of a hash is read)
//   device-entry/      <hash>.0 -> /dev/zero, which never ends
class TrustRoots : public DeliveryFixture {
 protected:
  TrustRoots() : DeliveryFixture(TokenIn::kEnvironment, 30s) {
    const std::string authority = testsupport::testAuthorityFile();
    const std::string entry = subjectHash(authority) + ".0";
    const std::string later = subjectHash(authority) + ".1";
    link(authority, "with-authority/" + entry);
    roots_.write("other-roots/00000000.0", "another authority's certificate would be here\n");
    fifo("a.fifo");
    fifo("fifo-entry/" + entry);
    link(authority, "fifo-later/" + entry);
    link(at("a.fifo"), "fifo-later/" + later);
    link("/dev/zero", "device-entry/" + entry);
  }

  std::string at(const std::string& name) const { return roots_.path() + "/" + name; }

 private:
  void makeParent(const std::string& name) const {
    std::filesystem::create_directories(std::filesystem::path(at(name)).parent_path());
  }
  void link(const std::string& target, const std::string& name) const {
    makeParent(name);
    ASSERT_EQ(symlink(target.c_str(), at(name).c_str()), 0) << name;
  }
  void fifo(const std::string& name) const {
    makeParent(name);
    ASSERT_EQ(mkfifo(at(name).c_str(), 0600), 0) << name;
  }

  testsupport::TempDir roots_;
};

// Which variables a run gets: "authority", an absolute path, or names below
// the roots directory (a colon list for the directory).  Empty unsets one.
struct TrustCase {
  const char* name;
  std::string file;
  std::string directory;
  CertificateKind certificate = CertificateKind::kTrusted;
};

class TrustRootsCase : public TrustRoots, public testing::WithParamInterface<TrustCase> {
 protected:
  std::map<std::string, std::string> variables() const {
    const TrustCase& c = GetParam();
    return {{"SSL_CERT_FILE", place(c.file)}, {"SSL_CERT_DIR", place(c.directory)}};
  }

 private:
  std::string place(const std::string& list) const {
    std::string placed;
    std::size_t start = 0;
    while (start < list.size()) {
      const std::size_t end = std::min(list.find(':', start), list.size());
      const std::string name = list.substr(start, end - start);
      placed += start == 0 ? "" : ":";
      placed += name == "authority"     ? testsupport::testAuthorityFile()
                : name.starts_with('/') ? name
                                        : at(name);
      start = end + 1;
    }
    return placed;
  }
};

// Each way of naming the authority delivers at the first handshake.
class TrustRootsVerified : public TrustRootsCase {};

TEST_P(TrustRootsVerified, DeliversWithoutARefusedHandshake) {
  NtfyStubServer server;
  ASSERT_TRUE(server.ready());
  expectOutcome(send(server, {.args = {"--verbose", "disk full"}, .env = variables()}), 0, "");
  EXPECT_EQ(server.requests().size(), 1u);
  EXPECT_EQ(server.handshakeFailures(), 0);
}

INSTANTIATE_TEST_SUITE_P(Variables, TrustRootsVerified,
                         testing::Values(TrustCase{"FileAlone", "authority", ""},
                                         TrustCase{"HashedDirectoryAlone", "", "with-authority"},
                                         TrustCase{"HashedDirectoryInAList", "", "missing:with-authority"},
                                         TrustCase{"HashedDirectoryBesideTheFile", "authority",
                                                   "with-authority"}),
                         testsupport::CaseName());

// A chain that does not verify through the directory is tried once more with
// the bundle, before any request byte: each attempt is still one request, and
// the three attempts after rate limiting stay three.
class TrustRootsFallback : public TrustRoots, public testing::WithParamInterface<OutcomeCase> {};

TEST_P(TrustRootsFallback, RetriesTheHandshakeWithTheBundleOnly) {
  const OutcomeCase& c = GetParam();
  NtfyStubServer server(c.script);
  ASSERT_TRUE(server.ready());
  const RunResult result =
      send(server, {.args = {"--verbose", "disk full"}, .env = {{"SSL_CERT_DIR", at("other-roots")}}});
  expectOutcome(result, c.status, c.line);
  EXPECT_EQ(server.requests().size(), c.requests);
  EXPECT_TRUE(server.waitForHandshakeFailures(static_cast<int>(c.requests), 5s));
  EXPECT_EQ(server.handshakeFailures(), static_cast<int>(c.requests));
}

const Answer kRateLimited{.status = 429, .headers = {{"Retry-After", "0"}}};

INSTANTIATE_TEST_SUITE_P(
    Attempts, TrustRootsFallback,
    testing::Values(OutcomeCase{"Delivered", {{.status = 200}}, 0, "", 1},
                    OutcomeCase{"RateLimitedThenDelivered", {kRateLimited, {.status = 200}}, 0, "", 2},
                    OutcomeCase{"RateLimitedThrice", {kRateLimited}, 4, kDeliveryFailed, 3}),
    testsupport::CaseName());

// No variable set: the system's roots, which do not hold the throwaway authority.
TEST_F(TrustRoots, SystemRootsRefuseAnUnknownAuthority) {
  NtfyStubServer server;
  ASSERT_TRUE(server.ready());
  expectFailure(send(server, {.env = {{"SSL_CERT_FILE", ""}}}), 4, kDeliveryFailed);
  EXPECT_TRUE(server.waitForHandshakeFailures(1, 5s));
  EXPECT_TRUE(server.requests().empty());
}

// Refused by the directory and then by the bundle: no request either way.
class TrustRootsRefused : public TrustRootsCase {};

TEST_P(TrustRootsRefused, NoRequestReachesAnUnverifiedServer) {
  NtfyStubServer server({{.status = 200}}, GetParam().certificate);
  ASSERT_TRUE(server.ready());
  expectFailure(send(server, {.env = variables()}), 4, kDeliveryFailed);
  EXPECT_TRUE(server.waitForHandshakeFailures(1, 5s));
  EXPECT_TRUE(server.requests().empty());
}

INSTANTIATE_TEST_SUITE_P(
    Variables, TrustRootsRefused,
    testing::Values(TrustCase{"DirectoryWithoutTheAuthorityThenSystemBundle", "", "other-roots"},
                    TrustCase{"UntrustedServer", "authority", "with-authority", CertificateKind::kUntrusted}),
    testsupport::CaseName());

// A FIFO waits for a writer and a device may never end; the run must refuse
// them at once, not wait until its deadline or beyond.
class TrustRootsBlocking : public TrustRootsCase {};

TEST_P(TrustRootsBlocking, RefusedAtOnceWithOneLine) {
  NtfyStubServer server;
  ASSERT_TRUE(server.ready());
  const RunResult result = send(server, {.env = variables()});
  expectFailure(result, 4, kDeliveryFailed);
  EXPECT_LT(result.elapsed, 5s);
  EXPECT_TRUE(server.requests().empty());
  EXPECT_EQ(server.handshakeFailures(), 0);
}

INSTANTIATE_TEST_SUITE_P(
    Variables, TrustRootsBlocking,
    testing::Values(TrustCase{"FileIsAFifo", "a.fifo", ""},
                    TrustCase{"FileIsAnEndlessDevice", "/dev/zero", ""},
                    TrustCase{"DirectoryEntryIsAFifo", "", "fifo-entry"},
                    TrustCase{"DirectoryEntryBesideTheFileIsAFifo", "authority", "fifo-entry"},
                    TrustCase{"LaterDirectoryEntryLinksToAFifo", "", "fifo-later"},
                    TrustCase{"DirectoryEntryLinksToAnEndlessDevice", "", "device-entry"}),
    testsupport::CaseName());

}  // namespace
