// One HTTPS POST through libcurl, loaded beforehand by curl_library.cpp.
#include "transport/curl_client.h"

#include <algorithm>
#include <cerrno>
#include <cstdint>
#include <memory>
#include <string_view>

#include "base/text.h"
#include "transport/curl_api.h"
#include "transport/curl_exchange.h"
#include "transport/curl_trust.h"
#include "transport/proxy_setting.h"
#include "transport/trust_roots.h"

namespace transport {
namespace {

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

// The time this request may take: the client's own limit, or less when the
// deadline comes sooner.  Never 0, which curl reads as "no limit".
std::chrono::milliseconds requestLimit(base::Deadline deadline, std::chrono::milliseconds own) {
  const auto now = base::Clock::now();
  const auto left = std::chrono::ceil<std::chrono::milliseconds>(deadline.cap(now + own) - now);
  return std::clamp(left, std::chrono::milliseconds(1), own);
}

// One POST on its own handle: the handle, its header list, what the callbacks
// learn and libcurl's words for a failure live and die together, since curl
// holds their addresses for as long as the handle lives.
class Transfer {
 public:
  explicit Transfer(const CurlApi& api, const base::Trace& trace)
      : api_(api), handle_(api.easyInit(), api.easyCleanup), headers_(api) {
    exchange_.trace = &trace;
  }
  Transfer(const Transfer&) = delete;
  Transfer& operator=(const Transfer&) = delete;

  [[nodiscard]] base::Status prepare(const Request& request, const ProxySetting& proxy,
                                     std::chrono::milliseconds limit);
  CURLcode perform(const TrustPlan& plan, bool builtInKnown, base::Clock::time_point end) {
    return performTrusting(api_, handle_.get(), plan, builtInKnown, end, errorText_, *exchange_.trace);
  }
  [[nodiscard]] base::Result<Response> outcome(CURLcode code, base::Deadline deadline);

 private:
  CURLcode configure(const Request& request, const ProxySetting& proxy, std::chrono::milliseconds limit);
  void traceExchange();
  bool redirectRefused(CURLcode code) const;

  const CurlApi& api_;
  std::unique_ptr<CURL, void (*)(CURL*)> handle_;
  HeaderList headers_;
  Exchange exchange_;
  char errorText_[CURL_ERROR_SIZE] = {};
};

base::Status Transfer::prepare(const Request& request, const ProxySetting& proxy,
                               std::chrono::milliseconds limit) {
  if (!handle_) return base::fail(base::ErrorKind::kNetwork, "ntfy request: cannot create a curl handle");
  if (!headers_.addAll(request)) {
    return base::fail(base::ErrorKind::kNetwork, "ntfy request: cannot build the header list");
  }
  if (const CURLcode code = configure(request, proxy, limit); code != CURLE_OK) {
    return base::fail(base::ErrorKind::kNetwork,
                      std::string("ntfy request: configure curl: ") + api_.easyStrerror(code));
  }
  traceExchange();
  return {};
}

CURLcode Transfer::configure(const Request& request, const ProxySetting& proxy,
                             std::chrono::milliseconds limit) {
  const auto set = [&](CURLoption option, auto value) {
    return api_.easySetopt(handle_.get(), option, value);
  };
  void* const exchange = &exchange_;
  const CURLcode results[] = {
      set(CURLOPT_ERRORBUFFER, errorText_),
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
      set(CURLOPT_PROXY, proxy.address.text.c_str()),
      set(CURLOPT_NOPROXY, proxy.exempt.value.c_str()),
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
      set(CURLOPT_HTTPHEADER, headers_.get()),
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
      set(CURLOPT_HEADERDATA, exchange),
      set(CURLOPT_WRITEFUNCTION, &onBody),
      set(CURLOPT_WRITEDATA, exchange),
  };
  for (const CURLcode result : results) {
    if (result != CURLE_OK) return result;
  }
  return CURLE_OK;
}

// Verbose mode only once the debug function is in place: without it libcurl
// would write every header, the token's too, to standard error.  A trace that
// cannot be set up is left off; the exchange goes ahead as without it.
void Transfer::traceExchange() {
  if (!*exchange_.trace) return;
  CURL* const handle = handle_.get();
  void* const exchange = &exchange_;
  if (api_.easySetopt(handle, CURLOPT_DEBUGFUNCTION, &onDebug) == CURLE_OK &&
      api_.easySetopt(handle, CURLOPT_DEBUGDATA, exchange) == CURLE_OK) {
    api_.easySetopt(handle, CURLOPT_VERBOSE, 1L);
    if (api_.easySetopt(handle, CURLOPT_SOCKOPTFUNCTION, &onSocketMade) == CURLE_OK) {
      api_.easySetopt(handle, CURLOPT_SOCKOPTDATA, exchange);
    }
  }
}

// A redirect was answered and the system refused the connection that would
// follow it (EACCES, not a peer's refusal).
bool Transfer::redirectRefused(CURLcode code) const {
  long osError = 0;
  return code == CURLE_COULDNT_CONNECT && exchange_.head.isRedirect() &&
         api_.easyGetinfo(handle_.get(), CURLINFO_OS_ERRNO, &osError) == CURLE_OK && osError == EACCES;
}

base::Result<Response> Transfer::outcome(CURLcode code, base::Deadline deadline) {
  // What the callbacks kept is incomplete: nothing of this exchange counts.
  if (exchange_.callbackFailed)
    return base::fail(base::ErrorKind::kNetwork, "ntfy request: a callback failed");
  if (redirectRefused(code)) {
    return Response{.statusCode = exchange_.head.status(),
                    .retryAfter = exchange_.head.takeRetryAfter(),
                    .refusedAfterRedirect = deadline.passed() ? base::deadlineExceeded()
                                                              : transferFailure(api_, code, errorText_)};
  }
  // libcurl ran out of memory after a 2xx status line: the server has the
  // notification, and the run must not report a failure that invites a retry.
  const std::int64_t read = exchange_.head.status();
  if (code == CURLE_OUT_OF_MEMORY && read >= 200 && read <= 299) {
    return Response{.statusCode = read, .retryAfter = exchange_.head.takeRetryAfter()};
  }
  // Once an answer's head is in, a failure while reading its body (dropped
  // connection, the size cap, the time limit) changes nothing: the status decides.
  if (code == CURLE_OK || exchange_.head.isFinal()) {
    long status = 0;
    if (api_.easyGetinfo(handle_.get(), CURLINFO_RESPONSE_CODE, &status) == CURLE_OK && status > 0) {
      return Response{.statusCode = status, .retryAfter = exchange_.head.takeRetryAfter()};
    }
  }
  if (deadline.passed()) return base::fail(base::deadlineExceeded());
  return base::fail(transferFailure(api_, code, errorText_));
}

class CurlClient final : public HttpClient {
 public:
  CurlClient(const CurlApi& api, CurlSettings settings) : api_(api), settings_(std::move(settings)) {}

  base::Result<Response> send(base::Deadline deadline, const Request& request) override {
    if (deadline.passed()) return base::fail(base::deadlineExceeded());
    const TrustPlan plan = TRY(planTrustRoots(settings_.roots));
    const auto limit = requestLimit(deadline, settings_.timeout);
    const auto end = base::Clock::now() + limit;
    Transfer transfer(api_, settings_.trace);
    TRY(transfer.prepare(request, settings_.proxy, limit));
    // Where libcurl could not tell its built-in roots, an empty name leaves its own choice in place.
    const bool builtInKnown = settings_.roots.system.has_value();
    settings_.trace([&] { return "trusted roots: " + describeRoots(plan.first, builtInKnown); });
    settings_.trace([&] { return describeProxy(settings_.proxy); });
    const CURLcode code = transfer.perform(plan, builtInKnown, end);
    return transfer.outcome(code, deadline);
  }

 private:
  const CurlApi& api_;
  CurlSettings settings_;
};

}  // namespace

std::unique_ptr<HttpClient> newCurlClient(const CurlApi& api, CurlSettings settings) {
  return std::make_unique<CurlClient>(api, std::move(settings));
}

}  // namespace transport
