#include "ntfy/request.h"

#include <algorithm>

#include "base/text.h"
#include "config/url.h"
#include "transport/ascii_host.h"

namespace ntfy {
namespace {

// Bytes that HTTP forbids in a header field value: controls other than HTAB,
// and DEL.  Written to the wire they could end the field early and forge
// another one (header injection).
bool fitsHeaderValue(std::string_view value) {
  return std::none_of(value.begin(), value.end(),
                      [](char c) { return base::isAsciiControl(c) && c != '\t'; });
}

// "https://host[:port]/<topic>", plus a lone "?" when the configured URL
// ended in one.
std::string topicAddress(const config::Settings& settings, std::string_view host) {
  const config::Url& server = settings.endpoint.serverUrl;
  std::string url = server.scheme + "://" + config::authority(server, host) + "/" + settings.endpoint.topic;
  if (server.hasEmptyQuery) url += "?";
  return url;
}

base::Result<transport::Request> buildRequest(const config::Settings& settings,
                                              const Notification& notification) {
  // The request names the server in the ASCII form that goes on the wire.
  const auto host = transport::asciiHost(settings.endpoint.serverUrl.host);
  if (!host) return base::fail(base::withContext("create ntfy request", host.error()));
  transport::Request request;
  request.url = topicAddress(settings, *host);
  if (settings.endpoint.serverUrl.hasEmptyQuery) request.target = "/" + settings.endpoint.topic + "?";
  // The URL must read back as one: the same parser that accepted the settings.
  if (!config::parseUrl(request.url))
    return base::fail(base::ErrorKind::kInvalidInput, "create ntfy request");
  request.bearerToken = settings.token;
  request.headers.emplace_back("Content-Type", "text/plain; charset=utf-8");
  if (!notification.title.empty()) request.headers.emplace_back("X-Title", notification.title);
  if (!notification.priority.empty() && notification.priority != kDefaultPriority) {
    request.headers.emplace_back("X-Priority", notification.priority);
  }
  request.body = notification.message;
  return request;
}

// Names the offending field but never shows its value: it may be the token.
base::Status checkHeaderValues(const transport::Request& request) {
  if (!fitsHeaderValue(request.bearerToken)) {
    return base::fail(base::ErrorKind::kInvalidInput,
                      "ntfy request: the token holds a character that HTTP forbids in a header field");
  }
  for (const auto& [name, value] : request.headers) {
    if (!fitsHeaderValue(value)) {
      return base::fail(base::ErrorKind::kInvalidInput,
                        "ntfy request: " + name + " holds a character that HTTP forbids in a header field");
    }
  }
  return {};
}

}  // namespace

base::Result<transport::Request> prepareRequest(const config::Settings& settings,
                                                const Notification& notification) {
  TRY(checkNotification(notification));
  transport::Request request = TRY(buildRequest(settings, notification));
  TRY(checkHeaderValues(request));
  return request;
}

}  // namespace ntfy
