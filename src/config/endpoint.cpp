#include "config/config.h"
#include "config/topic_pattern.h"

namespace config {
namespace {

// A bare origin: anything more would be silently dropped or sent somewhere
// unintended when the topic is appended.
bool isHTTPSOrigin(const URL& url) {
  return url.scheme == "https" && !url.host.empty() && !url.user && url.rawQuery.empty() &&
         url.fragment.empty() && (url.path.empty() || url.path == "/");
}

}  // namespace

base::Result<Endpoint> ValidateEndpoint(std::string_view serverURL, std::string_view topic) {
  // The parser's own reason is not passed on: it could quote credentials from the URL.
  auto parsed = parseURL(serverURL);
  if (!parsed) return base::fail(base::newError("ntfy server URL is invalid"));
  if (!isHTTPSOrigin(*parsed)) {
    return base::fail(base::newError(
        "ntfy server URL must be an HTTPS origin without credentials, path, query, or fragment"));
  }
  if (!topicPattern.matches(topic)) {
    return base::fail(
        base::newError("ntfy topic must contain 1-64 letters, numbers, dashes, or underscores"));
  }
  parsed->path.clear();
  return Endpoint{.ServerURL = std::move(*parsed), .Topic = std::string(topic)};
}

}  // namespace config
