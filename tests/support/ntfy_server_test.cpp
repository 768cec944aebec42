// Proves the stand-in with the curl command line, independently of pelkor.
#include "support/ntfy_server.h"

#include <gtest/gtest.h>

#include "support/case_name.h"
#include "support/process.h"

namespace testsupport {
namespace {

// curl through env, so that it is found on PATH.
RunResult curl(const std::vector<std::string>& arguments, const std::string& caFile) {
  TempDir home;
  RunOptions options;
  options.binary = "/usr/bin/env";
  options.args = {"curl", "--silent", "--show-error", "--cacert", caFile};
  options.args.insert(options.args.end(), arguments.begin(), arguments.end());
  options.env = minimalEnvironment(home.path());
  options.timeout = std::chrono::seconds(20);
  return run(options);
}

TEST(NtfyStubServer, AnswersInOrderAndRecordsEachRequestAsSent) {
  NtfyStubServer server({{.status = 429, .headers = {{"Retry-After", "7"}}}, {.status = 201, .body = "ok"}});
  ASSERT_TRUE(server.ready());
  const std::string title = "nas: caf\xc3\xa9";
  // Two transfers in one curl run share one kept-alive connection.  curl 8.8
  // and later drop an empty query from a URL, so the second names its target.
  const RunResult result = curl({"--write-out",
                                 "%{http_code} ",
                                 "--header",
                                 "authorization: Bearer secret",
                                 "--header",
                                 "X-Title: " + title,
                                 "--data-binary",
                                 "disk full",
                                 server.url() + "/alerts",
                                 "--next",
                                 "--cacert",
                                 server.caFile(),
                                 "--silent",
                                 "--write-out",
                                 "%{http_code} ",
                                 "--data-binary",
                                 "x",
                                 "--request-target",
                                 "/alerts?",
                                 server.url() + "/alerts"},
                                server.caFile());
  EXPECT_EQ(result.status, 0) << result.err;
  EXPECT_EQ(result.out, "429 ok201 ");

  const std::vector<RecordedRequest> requests = server.requests();
  ASSERT_EQ(requests.size(), 2u);
  EXPECT_EQ(requests[0].method, "POST");
  EXPECT_EQ(requests[0].target, "/alerts");
  EXPECT_EQ(requests[1].target, "/alerts?");
  EXPECT_EQ(requests[0].version, "HTTP/1.1");
  EXPECT_EQ(requests[0].body, "disk full");
  EXPECT_EQ(requests[0].header("Content-Length"), "9");
  EXPECT_EQ(requests[0].header("AUTHORIZATION"), "Bearer secret");
  EXPECT_EQ(requests[0].headerCount("Authorization"), 1);
  EXPECT_EQ(requests[0].header("x-title"), title);
  EXPECT_EQ(requests[0].headerCount("X-Priority"), 0);
  EXPECT_NE(requests[0].head.find("\r\nauthorization: Bearer secret\r\n"), std::string::npos);
  EXPECT_EQ(requests[0].connection, requests[1].connection);
  EXPECT_LE(requests[0].at, requests[1].at);
}

struct FaultCase {
  const char* name;
  Answer answer;
  CertificateKind certificate;
  int curlStatus;
  std::size_t requestsSeen;
  // curl checks the host name after the handshake, so that one does not fail.
  bool handshakeFails = false;
  // The server drops the connection without TLS's closing message.  curl on
  // OpenSSL 3.5 reports that as a failed read (56) before what it missed; the
  // status code curl saw still tells a drop before the head from one after it.
  const char* statusCodeSeen = nullptr;
};

class NtfyStubServerFaults : public testing::TestWithParam<FaultCase> {};

TEST_P(NtfyStubServerFaults, ClientSeesTheScriptedFault) {
  const FaultCase& fault = GetParam();
  NtfyStubServer server({fault.answer}, fault.certificate);
  ASSERT_TRUE(server.ready());
  const RunResult result = curl({"--max-time", "1", "--output", "/dev/null", "--write-out", "%{http_code}",
                                 "--data-binary", "x", server.url() + "/t"},
                                server.caFile());
  if (fault.statusCodeSeen != nullptr) {
    EXPECT_TRUE(result.status == fault.curlStatus || result.status == 56)
        << result.status << ": " << result.err;
    EXPECT_EQ(result.out, fault.statusCodeSeen);
  } else {
    EXPECT_EQ(result.status, fault.curlStatus) << result.err;
  }
  EXPECT_EQ(server.requests().size(), fault.requestsSeen);
  if (fault.handshakeFails) {
    EXPECT_TRUE(server.waitForHandshakeFailures(1, std::chrono::seconds(5)));
  }
}

// curl's exit statuses: 18 partial file, 28 timeout, 52 empty reply, 56 failed
// read, 60 bad peer certificate.
INSTANTIATE_TEST_SUITE_P(
    Faults, NtfyStubServerFaults,
    testing::Values(FaultCase{"closeBeforeHeaders",
                              {.action = Action::kCloseBeforeHeaders},
                              CertificateKind::kTrusted,
                              52,
                              1,
                              false,
                              "000"},
                    FaultCase{"closeAfterHeaders",
                              {.action = Action::kCloseAfterHeaders},
                              CertificateKind::kTrusted,
                              18,
                              1,
                              false,
                              "200"},
                    FaultCase{"hang", {.action = Action::kHang}, CertificateKind::kTrusted, 28, 1},
                    FaultCase{"endless", {.action = Action::kEndless}, CertificateKind::kTrusted, 28, 1},
                    FaultCase{
                        "slow",
                        {.body = "slow", .action = Action::kSlow, .interval = std::chrono::milliseconds(200)},
                        CertificateKind::kTrusted,
                        28,
                        1},
                    FaultCase{"delay", {.delay = std::chrono::seconds(2)}, CertificateKind::kTrusted, 28, 1},
                    FaultCase{"untrusted", {}, CertificateKind::kUntrusted, 60, 0, true},
                    FaultCase{"expired", {}, CertificateKind::kExpired, 60, 0, true},
                    FaultCase{"wrongHost", {}, CertificateKind::kWrongHost, 60, 0}),
    testsupport::CaseName());

}  // namespace
}  // namespace testsupport
