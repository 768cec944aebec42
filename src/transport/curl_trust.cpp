#include "transport/curl_trust.h"

#include <chrono>

namespace transport {
namespace {

// The options that name a peer's roots: the server's, or an HTTPS proxy's.
struct RootOptions {
  CURLoption file;
  CURLoption directory;
};
constexpr RootOptions kServerRoots{CURLOPT_CAINFO, CURLOPT_CAPATH};
constexpr RootOptions kProxyRoots{CURLOPT_PROXY_CAINFO, CURLOPT_PROXY_CAPATH};

// An empty name gives libcurl none, so that it never loads its built-in bundle
// behind the plan's back; only where libcurl cannot report its built-in roots
// does an empty name leave them as they are.
CURLcode applyTrustRoots(const CurlApi& api, CURL* handle, const TrustRoots& roots, bool builtInKnown,
                         RootOptions options = kServerRoots) {
  const auto set = [&](CURLoption option, const std::string& name) {
    if (!name.empty()) return api.easySetopt(handle, option, name.c_str());
    return builtInKnown ? api.easySetopt(handle, option, static_cast<const char*>(nullptr)) : CURLE_OK;
  };
  const CURLcode file = set(options.file, roots.caFile);
  return file != CURLE_OK ? file : set(options.directory, roots.caDirectory);
}

// An HTTPS proxy is verified against the same roots as the server, all of them
// from the start: the second try below looks only at the server's chain, and
// libcurl reads these roots only when it speaks TLS to a proxy, so runs
// without one never pay for the bundle.
CURLcode applyProxyTrustRoots(const CurlApi& api, CURL* handle, const TrustPlan& plan, bool builtInKnown) {
  return applyTrustRoots(api, handle, plan.fallback.value_or(plan.first), builtInKnown, kProxyRoots);
}

// The server's chain did not verify through the roots given.  On the first
// connection that ends the handshake before any byte of the request is sent;
// after a redirect a request has been delivered already.  A chain that
// verified but names another host (result 0) would fail with any roots.
bool chainNotVerified(const CurlApi& api, CURL* handle, CURLcode code) {
  long redirects = 0;
  long verifyResult = 0;
  return code == CURLE_PEER_FAILED_VERIFICATION &&
         api.easyGetinfo(handle, CURLINFO_REDIRECT_COUNT, &redirects) == CURLE_OK && redirects == 0 &&
         api.easyGetinfo(handle, CURLINFO_SSL_VERIFYRESULT, &verifyResult) == CURLE_OK && verifyResult != 0;
}

}  // namespace

std::string describeRoots(const TrustRoots& roots, bool builtInKnown) {
  const auto name = [&](const std::string& path) {
    return !path.empty() ? path : builtInKnown ? std::string("none") : std::string("libcurl's own");
  };
  return "file " + name(roots.caFile) + ", directory " + name(roots.caDirectory);
}

namespace {

// For a refused certificate, the TLS library's verify result (0: the chain
// verified, so the certificate names another host).  When an HTTPS proxy's
// own certificate is the one refused, the server's result is a meaningless 0:
// the proxy's is named instead.
std::string verifyResults(const CurlApi& api, CURL* handle) {
  long result = 0;
  if (api.easyGetinfo(handle, CURLINFO_PROXY_SSL_VERIFYRESULT, &result) == CURLE_OK && result != 0)
    return ", proxy certificate verify result " + std::to_string(result);
  if (api.easyGetinfo(handle, CURLINFO_SSL_VERIFYRESULT, &result) == CURLE_OK)
    return ", certificate verify result " + std::to_string(result);
  return "";
}

}  // namespace

void traceFailure(const CurlApi& api, CURL* handle, CURLcode code, const char* errorText,
                  const base::Trace& trace) {
  if (code == CURLE_OK) return;
  trace([&] {
    std::string line = "request failed: ";
    line += errorText[0] != '\0' ? errorText : api.easyStrerror(code);
    line += " (curl error " + std::to_string(code);
    if (code == CURLE_PEER_FAILED_VERIFICATION) line += verifyResults(api, handle);
    return line + ")";
  });
}

CURLcode performTrusting(const CurlApi& api, CURL* handle, const TrustPlan& plan, bool builtInKnown,
                         base::Clock::time_point end, char* errorText, const base::Trace& trace) {
  CURLcode code = applyTrustRoots(api, handle, plan.first, builtInKnown);
  if (code == CURLE_OK) code = applyProxyTrustRoots(api, handle, plan, builtInKnown);
  if (code != CURLE_OK) return code;
  code = api.easyPerform(handle);
  traceFailure(api, handle, code, errorText, trace);
  if (!plan.fallback || !chainNotVerified(api, handle, code)) return code;
  const auto left = std::chrono::ceil<std::chrono::milliseconds>(end - base::Clock::now());
  if (left <= std::chrono::milliseconds(0)) return CURLE_OPERATION_TIMEDOUT;
  trace([&] {
    return "chain not verified; trying the fallback roots: " + describeRoots(*plan.fallback, builtInKnown);
  });
  errorText[0] = '\0';
  code = applyTrustRoots(api, handle, *plan.fallback, builtInKnown);
  if (code == CURLE_OK) code = api.easySetopt(handle, CURLOPT_TIMEOUT_MS, static_cast<long>(left.count()));
  if (code != CURLE_OK) return code;
  code = api.easyPerform(handle);
  traceFailure(api, handle, code, errorText, trace);
  return code;
}

}  // namespace transport
