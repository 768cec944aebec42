#include "ntfy/delivery.h"

#include <chrono>
#include <memory>
#include <utility>

#include "ntfy/request.h"
#include "ntfy/sender.h"
#include "sandbox/send_sandbox.h"
#include "transport/curl_client.h"
#include "transport/curl_library.h"
#include "transport/proxy_setting.h"

namespace ntfy {
namespace {

// Where the sandbox allows only the ports a send needs, it refuses the
// connection that a redirect to another port leads to: the redirect is then
// the answer, as if it had not been followed.  Without that restriction such
// a refusal is a failure like any other.
class RedirectRefusal final : public transport::HttpClient {
 public:
  RedirectRefusal(std::unique_ptr<transport::HttpClient> client, bool portsRestricted)
      : client_(std::move(client)), portsRestricted_(portsRestricted) {}

  base::Result<transport::Response> send(base::Deadline deadline,
                                         const transport::Request& request) override {
    transport::Response response = TRY(client_->send(deadline, request));
    if (response.refusedAfterRedirect && !portsRestricted_) return base::fail(*response.refusedAfterRedirect);
    return response;
  }

 private:
  std::unique_ptr<transport::HttpClient> client_;
  bool portsRestricted_;
};

}  // namespace

base::Status deliverNotification(base::Deadline deadline, const config::Settings& settings,
                                 const Notification& notification, const base::EnvironmentLookup& environment,
                                 const base::Trace& trace) {
  auto request = prepareRequest(settings, notification);
  if (!request) {
    trace([&] { return "nothing sent: " + request.error().message; });
    return base::fail(std::move(request).error());
  }

  // OpenSSL's error strings only word failures for the trace.
  const auto curl = transport::loadCurl(trace ? transport::OpensslErrorStrings::kLoaded
                                              : transport::OpensslErrorStrings::kLeftOut);
  if (!curl) {
    trace([&] { return "nothing sent: " + curl.error().message; });
    return base::fail(base::ErrorKind::kNetwork, "ntfy network request failed");
  }
  transport::CurlSettings client{
      .roots = {.fileVariable = environment("SSL_CERT_FILE"),
                .directoryVariable = environment("SSL_CERT_DIR"),
                .system = transport::builtInTrustRoots(**curl)},
      .trace = trace,
      .proxy = transport::proxyFromEnvironment(environment),
  };

  // libcurl and what it links are loaded and started by now; nothing is connected yet.
  const auto confined = sandbox::confineSend(settings.endpoint.serverUrl, client.roots, client.proxy, trace);
  if (!confined) {
    trace([&] { return "nothing sent: " + confined.error().message; });
    return base::fail(base::ErrorKind::kNetwork, "ntfy network request failed");
  }
  const bool portsRestricted = confined->portsRestricted;

  const Sender sender(
      std::make_unique<RedirectRefusal>(transport::newCurlClient(**curl, std::move(client)), portsRestricted),
      base::sleepWithin, [] { return std::chrono::system_clock::now(); }, trace);
  return sender.deliver(deadline, *request);
}

}  // namespace ntfy
