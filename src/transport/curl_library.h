// libcurl, opened with dlopen when a send is under way instead of being
// linked: linking it costs every run (help, parse errors, completion) about
// 10 ms of start-up for nothing.
#pragma once

#include <optional>

#include "base/error.h"
#include "transport/trust_roots.h"

namespace transport {

// The libcurl entry points in use (curl_api.h); only the libcurl client calls them.
struct CurlApi;

// OpenSSL's error strings are read only to word a failure, which only the
// trace shows; leaving them out spares a send about 3 %.
enum class OpensslErrorStrings { kLoaded, kLeftOut };

// Opens libcurl.so.4 and starts libcurl and its TLS library.  Their global
// state lives until the process ends, so this happens once: the first call
// decides about the error strings, and every later call gets the same
// outcome whatever it asks for.
[[nodiscard]] base::Result<const CurlApi*> loadCurl(OpensslErrorStrings errorStrings);

// libcurl's built-in bundle and directory; none from a libcurl older than
// 7.84, which cannot report them.
[[nodiscard]] std::optional<TrustRoots> builtInTrustRoots(const CurlApi& api);

}  // namespace transport
