#include "ntfy/delivery.h"

#include <chrono>
#include <utility>

#include "ntfy/curl_client.h"
#include "ntfy/curl_library.h"
#include "ntfy/proxy_setting.h"
#include "ntfy/request.h"
#include "ntfy/send_sandbox.h"
#include "ntfy/sender.h"

namespace ntfy {

base::Status deliverNotification(base::Deadline deadline, const config::Settings& settings,
                                 const Notification& notification, const base::EnvironmentLookup& environment,
                                 const base::Trace& trace) {
  auto request = prepareRequest(settings, notification);
  if (!request) {
    trace([&] { return "nothing sent: " + request.error().message; });
    return base::fail(std::move(request).error());
  }

  // OpenSSL's error strings only word failures for the trace.
  const auto curl = loadCurl(trace ? OpensslErrorStrings::kLoaded : OpensslErrorStrings::kLeftOut);
  if (!curl) {
    trace([&] { return "nothing sent: " + curl.error().message; });
    return base::fail(base::ErrorKind::kNetwork, "ntfy network request failed");
  }
  const auto builtIn = builtInTrustRoots(**curl);
  CurlSettings client{
      .roots = {.fileVariable = environment("SSL_CERT_FILE"),
                .directoryVariable = environment("SSL_CERT_DIR"),
                .system = builtIn.value_or(TrustRoots{})},
      .builtInKnown = builtIn.has_value(),
      .trace = trace,
      .proxy = proxyFromEnvironment(environment),
  };

  // libcurl and what it links are loaded and started by now; nothing is connected yet.
  const auto confined = confineSend(settings.endpoint.serverUrl, client.roots, client.proxy, trace);
  if (!confined) {
    trace([&] { return "nothing sent: " + confined.error().message; });
    return base::fail(base::ErrorKind::kNetwork, "ntfy network request failed");
  }
  client.portsRestricted = confined->portsRestricted;

  const Sender sender(
      newCurlClient(**curl, std::move(client)), base::sleepWithin,
      [] { return std::chrono::system_clock::now(); }, trace);
  return sender.deliver(deadline, *request);
}

}  // namespace ntfy
