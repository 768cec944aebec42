// A local HTTPS stand-in for an ntfy server (ntfy_stub.py in a child process),
// scripted per test and recording what it receives, for tests that check the
// bytes on the wire.
//
//   testsupport::NtfyStubServer server({{.status = 429}, {.status = 200}});
//   ... run pelkor against server.url() with SSL_CERT_FILE=server.caFile() ...
//   EXPECT_EQ(server.requests().size(), 2u);
#pragma once

#include <chrono>
#include <cstddef>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "support/listening_child.h"
#include "support/process.h"
#include "support/test_authority.h"

namespace testsupport {

using HeaderFields = std::vector<std::pair<std::string, std::string>>;

enum class Action {
  kRespond,             // status line, fields, body
  kCloseBeforeHeaders,  // drop the connection without a word
  kCloseAfterHeaders,   // send the fields, then drop the connection before the body
  kHang,                // never answer
  kSlow,                // the whole answer, one byte per `interval`
  kEndless,             // a chunked body that never ends
};

// One scripted answer.  The script is used in order; past its end the last
// answer repeats.
struct Answer {
  int status = 200;
  HeaderFields headers{};  // extra fields, sent in this order
  // The status line's reason phrase; "{authorization}" and "{body}" stand for
  // what the request carried.  Empty: the status's usual phrase.
  std::string reason{};
  std::string body{};
  std::size_t filler = 0;  // "x" bytes appended to the body
  std::chrono::milliseconds delay{0};
  Action action = Action::kRespond;
  std::chrono::milliseconds interval{50};
};

// One request as it arrived.
struct RecordedRequest {
  std::string method;
  std::string target;
  std::string version;
  HeaderFields headers;  // in arrival order, names in their original case
  std::string body{};
  std::string head;    // the raw bytes before the body
  int connection = 0;  // numbered from 1 in order of acceptance
  double at = 0;       // arrival, in seconds of the server's monotonic clock

  // The first value of the field, its name compared without case; empty when absent.
  std::string header(std::string_view name) const;
  int headerCount(std::string_view name) const;
};

class NtfyStubServer {
 public:
  // By default every request gets "200 OK".
  explicit NtfyStubServer(std::vector<Answer> script = {Answer{}},
                          CertificateKind kind = CertificateKind::kTrusted);
  ~NtfyStubServer();
  NtfyStubServer(const NtfyStubServer&) = delete;
  NtfyStubServer& operator=(const NtfyStubServer&) = delete;

  // False when the server did not start; the test has then failed already.
  bool ready() const { return child_.port != 0; }
  int port() const { return child_.port; }
  std::string url() const;  // "https://127.0.0.1:<port>"
  std::string caFile() const { return testAuthorityFile(); }

  std::vector<RecordedRequest> requests() const;
  // TLS handshakes that failed, such as a client refusing the certificate.
  int handshakeFailures() const;
  // The client may give up before the server has noted it: wait for the note.
  bool waitForHandshakeFailures(int count, std::chrono::milliseconds timeout) const;

 private:
  void start(const std::vector<Answer>& script, CertificateKind kind);

  TempDir directory_;
  std::string recordFile_;
  ListeningChild child_;
};

}  // namespace testsupport
