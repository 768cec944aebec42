// The real HttpClient, on libcurl.  libcurl is loaded only when the first
// request is sent, so runs that never send do not pay for loading it.
#pragma once

#include <chrono>
#include <memory>
#include <string>

#include "base/trace.h"
#include "ntfy/http_client.h"
#include "ntfy/proxy_setting.h"

namespace ntfy {

struct CurlSettings {
  // Covers connecting, sending, redirects and the answer, body included.
  std::chrono::milliseconds timeout = std::chrono::seconds(10);
  // Trusted roots instead of the system's (SSL_CERT_FILE, SSL_CERT_DIR); empty keeps the default.
  std::string caFile;
  std::string caDirectory;
  // Learns the roots and proxy in use and, for each exchange, the address,
  // the TLS version, each status line and libcurl's words for a failure.
  base::Trace trace{};
  // The proxy and the hosts reached without it; libcurl is given these and
  // reads no variable of its own.  None by default.
  ProxySetting proxy{};
  // Restrict the process with Landlock before the first request (send_sandbox.h).
  bool confine = false;
};

std::unique_ptr<HttpClient> newCurlClient(CurlSettings settings);

}  // namespace ntfy
