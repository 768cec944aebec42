// One HTTPS POST through libcurl, loaded beforehand by curl_library.cpp.
#include "ntfy/curl_client.h"

#include <algorithm>
#include <cerrno>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <optional>
#include <string_view>
#include <vector>

#include "base/text.h"
#include "ntfy/curl_api.h"
#include "ntfy/curl_trust.h"
#include "ntfy/proxy_setting.h"
#include "ntfy/response_head.h"
#include "ntfy/socket_peer.h"
#include "ntfy/trust_roots.h"

namespace ntfy {
namespace {

// What one exchange learns from libcurl's callbacks.
struct Exchange {
  ResponseHead head;
  std::size_t bodyBytes = 0;  // of every body read, up to kMaxAnswerBodyBytes
  // A callback threw and stopped the transfer.
  bool callbackFailed = false;
  const base::Trace* trace = nullptr;
  std::vector<int> sockets;              // every socket curl made, for the trace
  std::optional<std::size_t> announced;  // the one whose peer the trace named last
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
    const std::string_view line = withoutLineEnding({buffer, size * count});
    if (line.starts_with("HTTP/")) (*exchange.trace)([&] { return "answer: " + std::string(line); });
    exchange.head.readLine(line);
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

// Names the peer once the first bytes go out to it: a TLS handshake's or a
// proxy's CONNECT.  libcurl's own "Connected to" line cannot serve: 8.x writes
// it only after the handshake, so a handshake that fails would name no peer;
// nor can its connection info, which 8.x fills in only then too.  So the
// socket itself is asked, the newest connected one first.  A reused
// connection is not named again; a new one is, even to the same peer.
void traceConnection(Exchange& exchange) {
  for (std::size_t index = exchange.sockets.size(); index-- > 0;) {
    const std::optional<std::string> peer = socketPeer(exchange.sockets[index]);
    if (!peer) continue;
    if (exchange.announced == index) return;
    exchange.announced = index;
    (*exchange.trace)([&] { return "Connected to " + *peer; });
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
  const std::string_view text = withoutLineEnding({data, size});
  if (text.starts_with("SSL connection using ")) (*exchange.trace)(text);
  return 0;
}

// Verbose mode only once the debug function is in place: without it libcurl
// would write every header, the token's too, to standard error.  A trace that
// cannot be set up is left off; the exchange goes ahead as without it.
void traceExchange(const CurlApi& api, CURL* handle, Exchange& exchange) {
  if (!*exchange.trace) return;
  if (api.easySetopt(handle, CURLOPT_DEBUGFUNCTION, &onDebug) == CURLE_OK &&
      api.easySetopt(handle, CURLOPT_DEBUGDATA, static_cast<void*>(&exchange)) == CURLE_OK) {
    api.easySetopt(handle, CURLOPT_VERBOSE, 1L);
    if (api.easySetopt(handle, CURLOPT_SOCKOPTFUNCTION, &onSocketMade) == CURLE_OK) {
      api.easySetopt(handle, CURLOPT_SOCKOPTDATA, static_cast<void*>(&exchange));
    }
  }
}

// Where ports are restricted a redirect to a port other than the server's
// cannot be followed: its connection is refused.  The redirect is then the answer, as
// if curl had not followed it.
bool redirectRefused(const CurlApi& api, CURL* handle, CURLcode code, const Exchange& exchange) {
  long osError = 0;
  return code == CURLE_COULDNT_CONNECT && exchange.head.isRedirect() &&
         api.easyGetinfo(handle, CURLINFO_OS_ERRNO, &osError) == CURLE_OK && osError == EACCES;
}

// The request's header fields as libcurl takes them, freed with the transfer.
class HeaderList {
 public:
  explicit HeaderList(const CurlApi& api) : api_(api) {}
  ~HeaderList() {
    if (list_ != nullptr) api_.slistFreeAll(list_);
  }
  HeaderList(const HeaderList&) = delete;
  HeaderList& operator=(const HeaderList&) = delete;

  // The request's fields and an empty "Expect:", which stops curl's
  // 100-continue round trip.  False when libcurl could not take one.
  bool addAll(const Request& request) {
    for (const auto& [name, value] : request.headers) {
      if (!add(name + ": " + value)) return false;
    }
    return add("Expect:");
  }
  curl_slist* get() const { return list_; }

 private:
  bool add(const std::string& line) {
    curl_slist* extended = api_.slistAppend(list_, line.c_str());
    if (extended == nullptr) return false;  // the list is left as it was
    list_ = extended;
    return true;
  }

  const CurlApi& api_;
  curl_slist* list_ = nullptr;
};

// A transfer that ended without an answer, in words a user may read.
base::Error transferFailure(const CurlApi& api, CURLcode code, const char* errorText) {
  if (code == CURLE_OPERATION_TIMEDOUT) {
    // The client's own limit counts as running out of time too, not as a network fault.
    return base::withContext("ntfy request timed out", base::deadlineExceeded());
  }
  const std::string detail = errorText[0] != '\0' ? errorText : api.easyStrerror(code);
  // Lower case like every error text, but an acronym ("SSL certificate problem") stays as it is.
  const bool acronym = detail.size() > 1 && base::lowerAscii(detail[1]) != detail[1];
  return {.kind = base::ErrorKind::kNetwork,
          .message = "ntfy request: " + (acronym ? detail : base::lowerFirstAscii(detail))};
}

class CurlClient final : public HttpClient {
 public:
  CurlClient(const CurlApi& api, CurlSettings settings) : api_(api), settings_(std::move(settings)) {}
  base::Result<Response> send(base::Deadline deadline, const Request& request) override;

 private:
  CURLcode configure(const CurlApi& api, CURL* handle, const Request& request, curl_slist* headers,
                     std::chrono::milliseconds limit, Exchange& exchange, char* errorText) const;
  const CurlApi& api_;
  CurlSettings settings_;
};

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
      set(CURLOPT_REQUEST_TARGET, request.target.empty() ? nullptr : request.target.c_str()),
      // Never plain http, not even after a redirect.
      set(CURLOPT_PROTOCOLS_STR, "https"),
      set(CURLOPT_REDIR_PROTOCOLS_STR, "https"),
      set(CURLOPT_SSL_VERIFYPEER, 1L),
      set(CURLOPT_SSL_VERIFYHOST, 2L),
      set(CURLOPT_PROXY_SSL_VERIFYPEER, 1L),
      set(CURLOPT_PROXY_SSL_VERIFYHOST, 2L),
      set(CURLOPT_TIMEOUT_MS, static_cast<long>(limit.count())),
      // The proxy the trace names and the sandbox lets through; an empty
      // text keeps libcurl from taking one from the environment itself.
      set(CURLOPT_PROXY, settings_.proxy.proxy.value.c_str()),
      set(CURLOPT_NOPROXY, settings_.proxy.exempt.value.c_str()),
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
  const CurlApi* api = &api_;

  std::unique_ptr<CURL, void (*)(CURL*)> handle(api->easyInit(), api->easyCleanup);
  if (!handle) return base::fail(base::ErrorKind::kNetwork, "ntfy request: cannot create a curl handle");
  HeaderList headers(*api);
  if (!headers.addAll(request)) {
    return base::fail(base::ErrorKind::kNetwork, "ntfy request: cannot build the header list");
  }

  Exchange exchange;
  exchange.trace = &settings_.trace;
  char errorText[CURL_ERROR_SIZE] = {};
  const bool builtInKnown = settings_.builtInKnown;
  const auto plan = planTrustRoots(settings_.roots);
  if (!plan) return base::fail(plan.error());
  const auto limit = requestLimit(deadline, settings_.timeout);
  const auto end = base::Clock::now() + limit;
  CURLcode code = configure(*api, handle.get(), request, headers.get(), limit, exchange, errorText);
  if (code != CURLE_OK) {
    return base::fail(base::ErrorKind::kNetwork,
                      std::string("ntfy request: configure curl: ") + api->easyStrerror(code));
  }
  traceExchange(*api, handle.get(), exchange);
  settings_.trace([&] { return "trusted roots: " + describeRoots(plan->first, builtInKnown); });
  settings_.trace([&] { return describeProxy(settings_.proxy); });
  code = performTrusting(*api, handle.get(), *plan, builtInKnown, end, errorText, settings_.trace);
  // What the callbacks kept is incomplete: nothing of this exchange counts.
  if (exchange.callbackFailed)
    return base::fail(base::ErrorKind::kNetwork, "ntfy request: a callback failed");
  if (settings_.portsRestricted && redirectRefused(*api, handle.get(), code, exchange)) {
    return Response{.statusCode = exchange.head.status(), .retryAfter = exchange.head.takeRetryAfter()};
  }

  // Once an answer's head is in, a failure while reading its body (dropped
  // connection, the size cap, the time limit) changes nothing: the status decides.
  if (code == CURLE_OK || exchange.head.isFinal()) {
    long status = 0;
    if (api->easyGetinfo(handle.get(), CURLINFO_RESPONSE_CODE, &status) == CURLE_OK && status > 0) {
      return Response{.statusCode = status, .retryAfter = exchange.head.takeRetryAfter()};
    }
  }
  if (deadline.passed()) return base::fail(base::deadlineExceeded());
  return base::fail(transferFailure(*api, code, errorText));
}

}  // namespace

std::unique_ptr<HttpClient> newCurlClient(const CurlApi& api, CurlSettings settings) {
  return std::make_unique<CurlClient>(api, std::move(settings));
}

}  // namespace ntfy
