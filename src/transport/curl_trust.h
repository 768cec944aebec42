// Trusted roots on a libcurl handle: the plan's first roots, the fallback
// when the server's chain does not verify through them, and an HTTPS proxy's.
#pragma once

#include <string>

#include "base/deadline.h"
#include "base/trace.h"
#include "transport/curl_api.h"
#include "transport/trust_roots.h"

namespace transport {

// "file <path>, directory <path>" as the trace tells them.
std::string describeRoots(const TrustRoots& roots, bool builtInKnown);

// libcurl's words for a failed exchange, its error number and, for a refused
// certificate, the TLS library's verify result (0: the chain verified, so the
// certificate names another host).  Nothing for CURLE_OK.
void traceFailure(const CurlApi& api, CURL* handle, CURLcode code, const char* errorText,
                  const base::Trace& trace);

// One exchange with the plan's first roots and, when the chain does not verify
// through them, one more with the fallback, both before `end`.  `errorText` is
// the handle's error buffer.
CURLcode performTrusting(const CurlApi& api, CURL* handle, const TrustPlan& plan, bool builtInKnown,
                         base::Clock::time_point end, char* errorText, const base::Trace& trace);

}  // namespace transport
