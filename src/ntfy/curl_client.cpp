// The only file that talks to libcurl.  libcurl is opened with dlopen on the
// first request instead of being linked: linking it costs every run (help,
// parse errors, completion) about 10 ms of start-up for nothing.  The curl
// headers supply types and constants only.
#include "ntfy/curl_client.h"

#include <arpa/inet.h>
#include <curl/curl.h>
#include <netinet/in.h>
#include <sys/socket.h>

#include <algorithm>
#include <cerrno>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <new>
#include <optional>
#include <string_view>
#include <vector>

#include "base/environment.h"
#include "base/landlock.h"
#include "base/text.h"
#include "ntfy/proxy_setting.h"
#include "ntfy/send_sandbox.h"
#include "ntfy/shared_library.h"
#include "ntfy/trust_roots.h"

namespace ntfy {
namespace {

// The libcurl entry points in use, resolved once from libcurl.so.4.
struct CurlApi {
  CURLcode (*globalInit)(long flags);
  CURL* (*easyInit)();
  CURLcode (*easySetopt)(CURL* handle, CURLoption option, ...);
  CURLcode (*easyGetinfo)(CURL* handle, CURLINFO info, ...);
  CURLcode (*easyPerform)(CURL* handle);
  void (*easyCleanup)(CURL* handle);
  const char* (*easyStrerror)(CURLcode code);
  curl_slist* (*slistAppend)(curl_slist* list, const char* text);
  void (*slistFreeAll)(curl_slist* list);
};

// Variables that would make the TLS stack write a file of its own: the TLS
// key log (libcurl, OpenSSL 3.5 and later, GnuTLS) gives whoever reads it the
// session keys, and so the token in a captured request; the Kerberos trace
// would record any negotiation.  They are removed before the libraries load,
// since some read them while initialising.  Trusted roots (SSL_CERT_FILE,
// SSL_CERT_DIR) and the proxy variables are only read and stay in force.
constexpr const char* kFileWritingVariables[] = {"SSLKEYLOGFILE", "KRB5_TRACE"};

// OpenSSL's start-up flags (openssl/crypto.h, openssl/ssl.h; fixed since 1.1.0).
constexpr std::uint64_t kOpensslNoCryptoStrings = 0x00000001;
constexpr std::uint64_t kOpensslLoadConfig = 0x00000040;
constexpr std::uint64_t kOpensslNoSslStrings = 0x00100000;

// libcurl starts OpenSSL with every error string it has, about 3 % of a send,
// and they are read only to word a failure, which only the trace shows.  So
// without a trace OpenSSL is started first without them; the first start
// decides, and libcurl's own later start changes nothing but what it adds.
// The configuration file (and with it Debian's policy) is loaded as libcurl
// would.  A libcurl on another TLS library has no such function: nothing to do.
void startOpensslQuietly(void* library) {
  int (*initSsl)(std::uint64_t options, const void* settings) = nullptr;
  if (!resolve(library, "OPENSSL_init_ssl", initSsl)) return;
  initSsl(kOpensslNoCryptoStrings | kOpensslNoSslStrings | kOpensslLoadConfig, nullptr);
}

// GnuTLS comes with libcurl's own dependencies (LDAP, RTMP), which an HTTPS
// request never uses, and sets itself up as it loads unless this variable
// says the program will start it.  That set-up is work for nothing, and under
// a tight memory limit (GnuTLS 3.8) it fails, prints a line of its own and
// leaves the process to hang or crash.  Set for the load only; GnuTLS reads it
// then and nowhere else.
constexpr const char* kGnutlsWaitVariable = "GNUTLS_NO_IMPLICIT_INIT";

base::Result<void*> openLibcurl() {
  const bool setHere = getenv(kGnutlsWaitVariable) == nullptr && setenv(kGnutlsWaitVariable, "1", 0) == 0;
  auto library = openSharedLibrary("libcurl.so.4", "libcurl");
  if (setHere) unsetenv(kGnutlsWaitVariable);
  return library;
}

// A process out of memory ends through its new-handler (one line, one
// status); where none is installed the allocation fails as usual.
void reportOutOfMemory() {
  if (const std::new_handler handler = std::get_new_handler()) handler();
}

void* opensslAllocate(std::size_t size, const char*, int) noexcept {
  void* block = std::malloc(size);
  if (block == nullptr && size != 0) reportOutOfMemory();
  return block;
}

void* opensslReallocate(void* block, std::size_t size, const char*, int) noexcept {
  void* moved = std::realloc(block, size);
  if (moved == nullptr && size != 0) reportOutOfMemory();
  return moved;
}

void opensslFree(void* block, const char*, int) noexcept { std::free(block); }

// OpenSSL 3.5 deadlocks when an allocation fails while it starts: its error
// path starts it again, inside the same once-only lock.  Its allocations are
// routed through functions that end the run the program's way instead.  This
// must come before OpenSSL allocates anything, so right after the load; a
// libcurl on another TLS library has no such function.
void routeOpensslAllocations(void* library) {
  using Allocate = void* (*)(std::size_t, const char*, int);
  using Reallocate = void* (*)(void*, std::size_t, const char*, int);
  using Free = void (*)(void*, const char*, int);
  int (*setMemoryFunctions)(Allocate, Reallocate, Free) = nullptr;
  if (!resolve(library, "CRYPTO_set_mem_functions", setMemoryFunctions)) return;
  setMemoryFunctions(&opensslAllocate, &opensslReallocate, &opensslFree);
}

base::Result<CurlApi> openCurl(bool errorStrings) {
  for (const char* name : kFileWritingVariables) unsetenv(name);
  // Never closed: libcurl's global state lives until the process ends.
  void* library = TRY(openLibcurl());
  routeOpensslAllocations(library);
  CurlApi api{};
  const bool complete = resolve(library, "curl_global_init", api.globalInit) &&
                        resolve(library, "curl_easy_init", api.easyInit) &&
                        resolve(library, "curl_easy_setopt", api.easySetopt) &&
                        resolve(library, "curl_easy_getinfo", api.easyGetinfo) &&
                        resolve(library, "curl_easy_perform", api.easyPerform) &&
                        resolve(library, "curl_easy_cleanup", api.easyCleanup) &&
                        resolve(library, "curl_easy_strerror", api.easyStrerror) &&
                        resolve(library, "curl_slist_append", api.slistAppend) &&
                        resolve(library, "curl_slist_free_all", api.slistFreeAll);
  if (!complete) return base::fail(base::ErrorKind::kNetwork, "load libcurl: a required function is missing");
  if (!errorStrings) startOpensslQuietly(library);
  if (api.globalInit(CURL_GLOBAL_DEFAULT) != CURLE_OK) {
    return base::fail(base::ErrorKind::kNetwork, "initialise libcurl failed");
  }
  return api;
}

// Loaded and initialised on first use only; a function-local static is
// initialised exactly once even if two threads race here.  Whether OpenSSL's
// error strings are wanted is decided by the first caller.
const base::Result<CurlApi>& curlApi(bool errorStrings) {
  static base::Result<CurlApi> api = openCurl(errorStrings);
  return api;
}

// The optional white space around a header field's value.
constexpr std::string_view kFieldSpace = " \t";

// What one exchange learns from libcurl's callbacks.  curl reports the header
// block of every response, redirects and 1xx included; only the last one counts.
struct Exchange {
  std::size_t bodyBytes = 0;  // of every body read, up to kMaxAnswerBodyBytes
  std::string retryAfter;
  std::int64_t status = 0;  // of the response whose header block is being read
  bool retryAfterSeen = false;
  bool hasLocation = false;
  bool headerBlockEnded = false;
  // The status line and header fields of an answer that curl will not follow
  // have arrived: from here on a failure only cuts the body short.
  bool finalHeadersArrived = false;
  // A callback threw and stopped the transfer.
  bool callbackFailed = false;
  const base::Trace* trace = nullptr;  // set when the run asked for a trace
  std::vector<int> sockets;            // every socket curl made, for the trace
  std::string connectedTo;             // the peer last named in the trace

  void startResponse(std::string_view statusLine) {
    status = 0;
    retryAfter.clear();
    retryAfterSeen = hasLocation = headerBlockEnded = finalHeadersArrived = false;
    // "HTTP/1.1 429 Too Many Requests" or "HTTP/2 429"
    const auto space = statusLine.find(' ');
    if (space == std::string_view::npos) return;
    for (const char c : statusLine.substr(space + 1, 3)) {
      if (!base::isDigit(c)) return;
      status = status * 10 + (c - '0');
    }
  }

  void endHeaderBlock() {
    headerBlockEnded = true;
    const bool followed = status >= 300 && status <= 399 && hasLocation;
    finalHeadersArrived = status >= 200 && !followed;
  }

  void headerField(std::string_view line) {
    const auto colon = line.find(':');
    if (colon == std::string_view::npos) return;
    const auto name = line.substr(0, colon);
    const auto value = base::trim(line.substr(colon + 1), kFieldSpace);
    // curl follows a 3xx only when its Location is not empty.
    if (base::equalsIgnoringAsciiCase(name, "Location") && !value.empty()) hasLocation = true;
    if (base::equalsIgnoringAsciiCase(name, "Retry-After") && !retryAfterSeen) {
      retryAfterSeen = true;
      retryAfter = value;
    }
  }
};

// libcurl is C: no exception may unwind through it.  A callback that throws
// (an allocation or a lock failed) stops the transfer with `abortValue`
// instead and leaves a note for send().
template <typename Result, typename Step>
Result guarded(Exchange& exchange, Result abortValue, Step step) noexcept {
  try {
    return step();
  } catch (...) {
    exchange.callbackFailed = true;
    return abortValue;
  }
}

size_t onHeader(char* buffer, size_t size, size_t count, void* user) noexcept {
  auto& exchange = *static_cast<Exchange*>(user);
  return guarded(exchange, size_t{0}, [&] {
    std::string_view line(buffer, size * count);
    while (!line.empty() && (line.back() == '\n' || line.back() == '\r')) line.remove_suffix(1);
    if (line.starts_with("HTTP/")) {
      if (exchange.trace != nullptr) (*exchange.trace)([&] { return "answer: " + std::string(line); });
      exchange.startResponse(line);
    } else if (line.empty()) {
      exchange.endHeaderBlock();
    } else if (!exchange.headerBlockEnded) {  // later lines are trailers
      exchange.headerField(line);
    }
    return size * count;
  });
}

// Reads the body up to the cap and drops it; returning less than offered makes
// curl stop reading, so a longer body is never read to its end.
size_t onBody(char*, size_t size, size_t count, void* user) noexcept {
  auto& exchange = *static_cast<Exchange*>(user);
  const size_t taken = std::min(size * count, kMaxAnswerBodyBytes - exchange.bodyBytes);
  exchange.bodyBytes += taken;
  return taken;
}

// The address and port a connected TCP socket talks to, as "127.0.0.1 port 443".
std::optional<std::string> peerOf(int socket) {
  int type = 0;
  socklen_t typeSize = sizeof type;
  sockaddr_storage peer{};
  socklen_t peerSize = sizeof peer;
  if (getsockopt(socket, SOL_SOCKET, SO_TYPE, &type, &typeSize) != 0 || type != SOCK_STREAM ||
      getpeername(socket, reinterpret_cast<sockaddr*>(&peer), &peerSize) != 0) {
    return std::nullopt;
  }
  char address[INET6_ADDRSTRLEN] = "";
  int port = 0;
  if (peer.ss_family == AF_INET) {
    const auto& v4 = reinterpret_cast<const sockaddr_in&>(peer);
    inet_ntop(AF_INET, &v4.sin_addr, address, sizeof address);
    port = ntohs(v4.sin_port);
  } else if (peer.ss_family == AF_INET6) {
    const auto& v6 = reinterpret_cast<const sockaddr_in6&>(peer);
    inet_ntop(AF_INET6, &v6.sin6_addr, address, sizeof address);
    port = ntohs(v6.sin6_port);
  } else {
    return std::nullopt;
  }
  return std::string(address) + " port " + std::to_string(port);
}

// Names the peer once the first bytes go out to it: a TLS handshake's or a
// proxy's CONNECT.  libcurl's own "Connected to" line cannot serve: 8.x writes
// it only after the handshake, so a handshake that fails would name no peer;
// nor can its connection info, which 8.x fills in only then too.  So the
// socket itself is asked, the newest connected one first.
void traceConnection(Exchange& exchange) {
  for (auto socket = exchange.sockets.rbegin(); socket != exchange.sockets.rend(); ++socket) {
    std::optional<std::string> peer = peerOf(*socket);
    if (!peer) continue;
    if (*peer == exchange.connectedTo) return;
    exchange.connectedTo = std::move(*peer);
    (*exchange.trace)([&] { return "Connected to " + exchange.connectedTo; });
    return;
  }
}

int onSocketMade(void* user, curl_socket_t socket, curlsocktype) noexcept {
  try {
    static_cast<Exchange*>(user)->sockets.push_back(socket);
  } catch (...) {  // a trace never changes a run
  }
  return CURL_SOCKOPT_OK;
}

// The trace's share of libcurl's verbose text: the address connected to and
// the TLS version.  Nothing else is passed on: its other lines may show a
// proxy's password, and its header lines the token.
int onDebug(CURL*, curl_infotype type, char* data, size_t size, void* user) noexcept {
  auto& exchange = *static_cast<Exchange*>(user);
  try {
    if (type == CURLINFO_SSL_DATA_OUT || type == CURLINFO_HEADER_OUT) traceConnection(exchange);
  } catch (...) {  // a trace never changes a run
  }
  if (type != CURLINFO_TEXT) return 0;
  std::string_view text(data, size);
  while (!text.empty() && (text.back() == '\n' || text.back() == '\r')) text.remove_suffix(1);
  if (text.starts_with("SSL connection using ")) (*exchange.trace)(text);
  return 0;
}

// Verbose mode only once the debug function is in place: without it libcurl
// would write every header, the token's too, to standard error.  A trace that
// cannot be set up is left off; the exchange goes ahead as without it.
void traceExchange(const CurlApi& api, CURL* handle, Exchange& exchange) {
  if (exchange.trace == nullptr || !*exchange.trace) return;
  if (api.easySetopt(handle, CURLOPT_DEBUGFUNCTION, &onDebug) == CURLE_OK &&
      api.easySetopt(handle, CURLOPT_DEBUGDATA, static_cast<void*>(&exchange)) == CURLE_OK) {
    api.easySetopt(handle, CURLOPT_VERBOSE, 1L);
    if (api.easySetopt(handle, CURLOPT_SOCKOPTFUNCTION, &onSocketMade) == CURLE_OK) {
      api.easySetopt(handle, CURLOPT_SOCKOPTDATA, static_cast<void*>(&exchange));
    }
  }
}

std::string describeRoots(const TrustRoots& roots, bool builtInKnown) {
  const auto name = [&](const std::string& path) {
    return !path.empty() ? path : builtInKnown ? std::string("none") : std::string("libcurl's own");
  };
  return "file " + name(roots.caFile) + ", directory " + name(roots.caDirectory);
}

// libcurl's words for a failed exchange, its error number and, for a refused
// certificate, the TLS library's verify result (0: the chain verified, so the
// certificate names another host).
void traceFailure(const CurlApi& api, CURL* handle, CURLcode code, const char* errorText,
                  const base::Trace& trace) {
  if (code == CURLE_OK) return;
  trace([&] {
    std::string line = "request failed: ";
    line += errorText[0] != '\0' ? errorText : api.easyStrerror(code);
    line += " (curl error " + std::to_string(code);
    long verifyResult = 0;
    if (code == CURLE_PEER_FAILED_VERIFICATION &&
        api.easyGetinfo(handle, CURLINFO_SSL_VERIFYRESULT, &verifyResult) == CURLE_OK) {
      line += ", certificate verify result " + std::to_string(verifyResult);
    }
    return line + ")";
  });
}

// libcurl's built-in bundle and directory; none from a libcurl older than 7.84,
// which cannot report them.
std::optional<TrustRoots> builtInTrustRoots(const CurlApi& api, CURL* handle) {
  char* file = nullptr;
  char* directory = nullptr;
  if (api.easyGetinfo(handle, CURLINFO_CAINFO, &file) != CURLE_OK ||
      api.easyGetinfo(handle, CURLINFO_CAPATH, &directory) != CURLE_OK) {
    return std::nullopt;
  }
  return TrustRoots{file != nullptr ? file : "", directory != nullptr ? directory : ""};
}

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

// One exchange with the plan's first roots and, when the chain does not verify
// through them, one more with the fallback, both before `end`.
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

// Under the sandbox a redirect to a port other than the server's cannot be
// followed: its connection is refused.  The redirect is then the answer, as
// if curl had not followed it.
bool redirectRefused(const CurlApi& api, CURL* handle, CURLcode code, const Exchange& exchange) {
  long osError = 0;
  return code == CURLE_COULDNT_CONNECT && exchange.headerBlockEnded && exchange.hasLocation &&
         exchange.status >= 300 && exchange.status <= 399 &&
         api.easyGetinfo(handle, CURLINFO_OS_ERRNO, &osError) == CURLE_OK && osError == EACCES;
}

class CurlClient final : public HttpClient {
 public:
  explicit CurlClient(CurlSettings settings) : settings_(std::move(settings)) {}
  base::Result<Response> send(base::Deadline deadline, const Request& request) override;

 private:
  CURLcode configure(const CurlApi& api, CURL* handle, const Request& request, curl_slist* headers,
                     std::chrono::milliseconds limit, Exchange& exchange, char* errorText) const;
  CurlSettings settings_;
  // Applied once, before the first connection; kept for a diagnostic line.
  std::optional<base::LandlockOutcome> sandbox_;
};

// The origin-form target of a URL that ends in a lone "?", or none (null)
// for any other URL, whose target libcurl derives itself.
const char* emptyQueryTarget(const std::string& url) {
  if (!url.ends_with('?') || url.find('?') != url.size() - 1) return nullptr;
  const auto authority = url.find("://");
  const auto path = authority == std::string::npos ? authority : url.find('/', authority + 3);
  return path == std::string::npos ? nullptr : url.c_str() + path;
}

// The time this request may take: the client's own limit, or less when the
// deadline comes sooner.  Never 0, which curl reads as "no limit".
std::chrono::milliseconds requestLimit(base::Deadline deadline, std::chrono::milliseconds own) {
  const auto now = base::Clock::now();
  const auto left = std::chrono::ceil<std::chrono::milliseconds>(deadline.cap(now + own) - now);
  return std::clamp(left, std::chrono::milliseconds(1), own);
}

CURLcode CurlClient::configure(const CurlApi& api, CURL* handle, const Request& request, curl_slist* headers,
                               std::chrono::milliseconds limit, Exchange& exchange, char* errorText) const {
  const auto set = [&](CURLoption option, auto value) { return api.easySetopt(handle, option, value); };
  const CURLcode results[] = {
      set(CURLOPT_ERRORBUFFER, errorText),
      set(CURLOPT_NOSIGNAL, 1L),
      set(CURLOPT_URL, request.url.c_str()),
      // libcurl 8.8 and later drop an empty query from the request line; the
      // target is then named whole, so that every libcurl sends "/topic?".
      set(CURLOPT_REQUEST_TARGET, emptyQueryTarget(request.url)),
      // Never plain http, not even after a redirect.
      set(CURLOPT_PROTOCOLS_STR, "https"),
      set(CURLOPT_REDIR_PROTOCOLS_STR, "https"),
      set(CURLOPT_SSL_VERIFYPEER, 1L),
      set(CURLOPT_SSL_VERIFYHOST, 2L),
      set(CURLOPT_PROXY_SSL_VERIFYPEER, 1L),
      set(CURLOPT_PROXY_SSL_VERIFYHOST, 2L),
      set(CURLOPT_TIMEOUT_MS, static_cast<long>(limit.count())),
      // Otherwise a handle whose name lookup timed out waits, at cleanup, for
      // the resolver thread, as long as resolv.conf lets it try (30 s and
      // more), past every limit.  Here the thread is left behind instead:
      // a timed-out request ends the run, so the process exits soon after.
      set(CURLOPT_QUICK_EXIT, 1L),
      // One request: HTTP/2's set-up buys nothing, and HTTP/1.1 serves any server.
      set(CURLOPT_HTTP_VERSION, static_cast<long>(CURL_HTTP_VERSION_1_1)),
      // Binary-safe: the size is given, so NUL bytes in the message are sent too.
      set(CURLOPT_POSTFIELDSIZE_LARGE, static_cast<curl_off_t>(request.body.size())),
      set(CURLOPT_POSTFIELDS, request.body.data()),
      set(CURLOPT_HTTPHEADER, headers),
      // Built-in bearer auth: curl sends it only to the first host, port and
      // scheme, so a redirect elsewhere never carries the token.
      set(CURLOPT_HTTPAUTH, static_cast<unsigned long>(CURLAUTH_BEARER)),
      set(CURLOPT_XOAUTH2_BEARER, request.bearerToken.c_str()),
      set(CURLOPT_UNRESTRICTED_AUTH, 0L),
      // A followed redirect repeats the same POST with its body, never a GET.
      set(CURLOPT_FOLLOWLOCATION, 1L),
      set(CURLOPT_MAXREDIRS, 10L),
      set(CURLOPT_POSTREDIR, static_cast<long>(CURL_REDIR_POST_ALL)),
      // No compression is offered and none is undone: the status line decides
      // and the body is never needed, so its encodings cannot fail a delivery.
      set(CURLOPT_HTTP_CONTENT_DECODING, 0L),
      // A proxy's CONNECT answer must not pass for the server's.
      set(CURLOPT_SUPPRESS_CONNECT_HEADERS, 1L),
      set(CURLOPT_HEADERFUNCTION, &onHeader),
      set(CURLOPT_HEADERDATA, static_cast<void*>(&exchange)),
      set(CURLOPT_WRITEFUNCTION, &onBody),
      set(CURLOPT_WRITEDATA, static_cast<void*>(&exchange)),
  };
  for (const CURLcode result : results) {
    if (result != CURLE_OK) return result;
  }
  return CURLE_OK;
}

base::Result<Response> CurlClient::send(base::Deadline deadline, const Request& request) {
  if (deadline.passed()) return base::fail(base::deadlineExceeded());
  const auto& api = curlApi(static_cast<bool>(settings_.trace));
  if (!api) return base::fail(api.error());

  std::unique_ptr<CURL, void (*)(CURL*)> handle(api->easyInit(), api->easyCleanup);
  if (!handle) return base::fail(base::ErrorKind::kNetwork, "ntfy request: cannot create a curl handle");
  const auto freeList = [&api](curl_slist* list) { api->slistFreeAll(list); };
  std::unique_ptr<curl_slist, decltype(freeList)> headers(nullptr, freeList);
  auto addHeader = [&](const std::string& line) {
    curl_slist* extended = api->slistAppend(headers.get(), line.c_str());
    if (extended == nullptr) return false;  // the list is left as it was
    // The same list, now one longer: let go of the old head without freeing it.
    [[maybe_unused]] curl_slist* previous = headers.release();
    headers.reset(extended);
    return true;
  };
  bool listed = true;
  for (const auto& [name, value] : request.headers) listed = listed && addHeader(name + ": " + value);
  // An empty "Expect:" stops curl's 100-continue round trip.
  listed = listed && addHeader("Expect:");
  if (!listed) return base::fail(base::ErrorKind::kNetwork, "ntfy request: cannot build the header list");

  Exchange exchange;
  exchange.trace = &settings_.trace;
  char errorText[CURL_ERROR_SIZE] = {};
  const auto builtIn = builtInTrustRoots(*api, handle.get());
  const TrustSources roots{settings_.caFile, settings_.caDirectory, builtIn.value_or(TrustRoots{})};
  const auto plan = planTrustRoots(roots);
  if (!plan) return base::fail(plan.error());
  // libcurl and what it links are loaded and initialised by now.
  if (settings_.confine && !sandbox_) {
    sandbox_ = base::restrictProcess(sendRules(request.url, roots, base::environmentVariable));
    settings_.trace([&] { return "sandbox: " + base::describe(*sandbox_); });
  }
  const auto limit = requestLimit(deadline, settings_.timeout);
  const auto end = base::Clock::now() + limit;
  CURLcode code = configure(*api, handle.get(), request, headers.get(), limit, exchange, errorText);
  if (code != CURLE_OK) {
    return base::fail(base::ErrorKind::kNetwork,
                      std::string("ntfy request: configure curl: ") + api->easyStrerror(code));
  }
  traceExchange(*api, handle.get(), exchange);
  settings_.trace([&] { return "trusted roots: " + describeRoots(plan->first, builtIn.has_value()); });
  settings_.trace([] { return describeProxy(base::environmentVariable); });
  code = performTrusting(*api, handle.get(), *plan, builtIn.has_value(), end, errorText, settings_.trace);
  // What the callbacks kept is incomplete: nothing of this exchange counts.
  if (exchange.callbackFailed)
    return base::fail(base::ErrorKind::kNetwork, "ntfy request: a callback failed");
  if (sandbox_ && sandbox_->portsRestricted && redirectRefused(*api, handle.get(), code, exchange)) {
    return Response{.statusCode = exchange.status, .retryAfter = std::move(exchange.retryAfter)};
  }

  // Once an answer's head is in, a failure while reading its body (dropped
  // connection, the size cap, the time limit) changes nothing: the status decides.
  if (code == CURLE_OK || exchange.finalHeadersArrived) {
    long status = 0;
    if (api->easyGetinfo(handle.get(), CURLINFO_RESPONSE_CODE, &status) == CURLE_OK && status > 0) {
      return Response{.statusCode = status, .retryAfter = std::move(exchange.retryAfter)};
    }
  }
  if (deadline.passed()) return base::fail(base::deadlineExceeded());
  if (code == CURLE_OPERATION_TIMEDOUT) {
    // The client's own limit counts as running out of time too, not as a network fault.
    return base::fail(base::withContext("ntfy request timed out", base::deadlineExceeded()));
  }
  const std::string detail = errorText[0] != '\0' ? errorText : api->easyStrerror(code);
  // Lower case like every error text, but an acronym ("SSL certificate problem") stays as it is.
  const bool acronym = detail.size() > 1 && base::lowerAscii(detail[1]) != detail[1];
  return base::fail(base::ErrorKind::kNetwork,
                    "ntfy request: " + (acronym ? detail : base::lowerFirstAscii(detail)));
}

}  // namespace

std::unique_ptr<HttpClient> newCurlClient(CurlSettings settings) {
  return std::make_unique<CurlClient>(std::move(settings));
}

}  // namespace ntfy
