// A local forward proxy (connect_proxy.py in a child process) that opens
// CONNECT tunnels and records what it was asked for, speaking TLS to its
// clients when it has a certificate.
#pragma once

#include <chrono>
#include <optional>
#include <string>
#include <vector>

#include "support/listening_child.h"
#include "support/temp_dir.h"
#include "support/test_authority.h"

namespace testsupport {

class ConnectProxy {
 public:
  // No certificate: plain HTTP to the proxy; with one, TLS.
  explicit ConnectProxy(std::optional<CertificateKind> certificate = std::nullopt);
  ~ConnectProxy();
  ConnectProxy(const ConnectProxy&) = delete;
  ConnectProxy& operator=(const ConnectProxy&) = delete;

  bool ready() const { return child_.port != 0; }
  // "http://127.0.0.1:<port>" or "https://127.0.0.1:<port>", for https_proxy.
  std::string url() const;

  // The host and port of each CONNECT request, in order.
  std::vector<std::string> tunnels() const;
  // TLS handshakes that failed, such as a client refusing the certificate.
  int handshakeFailures() const;
  // The client may give up before the proxy has noted it: wait for the note.
  bool waitForHandshakeFailures(int count, std::chrono::milliseconds timeout) const;

 private:
  std::vector<std::string> records(const std::string& kind) const;

  TempDir directory_;
  std::string recordFile_;
  bool tls_ = false;
  ListeningChild child_;
};

}  // namespace testsupport
