// The real HttpClient, on a libcurl that loadCurl has loaded.
#pragma once

#include <chrono>
#include <memory>
#include <string>

#include "base/trace.h"
#include "transport/curl_library.h"
#include "transport/http_client.h"
#include "transport/proxy_setting.h"
#include "transport/trust_roots.h"

namespace transport {

struct CurlSettings {
  // Covers connecting, sending, redirects and the answer, body included.
  std::chrono::milliseconds timeout = std::chrono::seconds(10);
  // Where trusted roots may come from: SSL_CERT_FILE, SSL_CERT_DIR and
  // libcurl's built-in ones, planned afresh before each request.
  TrustSources roots{};
  // Learns the roots and proxy in use and, for each exchange, the address,
  // the TLS version, each status line and libcurl's words for a failure.
  base::Trace trace{};
  // The proxy and the hosts reached without it; libcurl is given these and
  // reads no variable of its own.  None by default.
  ProxySetting proxy{};
};

std::unique_ptr<HttpClient> newCurlClient(const CurlApi& api, CurlSettings settings);

}  // namespace transport
