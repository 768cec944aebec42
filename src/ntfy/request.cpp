#include "ntfy/request.h"

#include <algorithm>

#include "config/url.h"
#include "ntfy/ascii_host.h"

namespace ntfy {
namespace {

// Bytes that HTTP forbids in a header field value: controls other than HTAB,
// and DEL.  Written to the wire they could end the field early and forge
// another one (header injection).
bool fitsHeaderValue(std::string_view value) {
  return std::none_of(value.begin(), value.end(), [](char c) {
    const auto byte = static_cast<unsigned char>(c);
    return (byte < 0x20 && byte != '\t') || byte == 0x7F;
  });
}

std::string topicAddress(const config::Publisher& settings, std::string_view host) {
  const config::URL& server = settings.ServerURL;
  std::string url = server.scheme + "://" + std::string(host) + "/" + settings.Topic;
  if (server.forceQuery) url += "?";
  return url;
}

base::Result<Request> buildRequest(const config::Publisher& settings, const Notification& notification) {
  // The request names the server in the ASCII form that goes on the wire.
  const auto host = asciiHost(settings.ServerURL.host);
  if (!host) return base::fail(base::wrap("create ntfy request", host.error()));
  Request request;
  request.url = topicAddress(settings, *host);
  // The URL must read back as one: the same parser that accepted the settings.
  if (!config::parseURL(request.url)) return base::fail(base::newError("create ntfy request"));
  request.bearerToken = settings.Token;
  request.headers.emplace_back("Content-Type", "text/plain; charset=utf-8");
  if (!notification.Title.empty()) request.headers.emplace_back("X-Title", notification.Title);
  if (!notification.Priority.empty() && notification.Priority != "default") {
    request.headers.emplace_back("X-Priority", notification.Priority);
  }
  request.body = notification.Message;
  return request;
}

// Names the offending field but never shows its value: it may be the token.
base::Error checkHeaderValues(const Request& request) {
  if (!fitsHeaderValue(request.bearerToken)) {
    return base::newError("ntfy request: the token holds a character that HTTP forbids in a header field");
  }
  for (const auto& [name, value] : request.headers) {
    if (!fitsHeaderValue(value)) {
      return base::newError("ntfy request: " + name +
                            " holds a character that HTTP forbids in a header field");
    }
  }
  return nullptr;
}

}  // namespace

std::string topicURL(const config::Publisher& settings) {
  return topicAddress(settings, settings.ServerURL.host);
}

base::Result<Response> send(HttpClient& client, const base::Context& context,
                            const config::Publisher& settings, const Notification& notification) {
  auto request = buildRequest(settings, notification);
  if (!request) return base::fail(request.error());
  if (base::Error refused = checkHeaderValues(*request)) return base::fail(refused);
  return client.send(context, *request);
}

}  // namespace ntfy
