#include "config/endpoint.h"

#include "config/topic_rule.h"

namespace config {
namespace {

// A bare origin: anything more would be silently dropped or sent somewhere
// unintended when the topic is appended.
bool isHTTPSOrigin(const URL& url) {
  return url.scheme == "https" && !url.host.empty() && !url.user && url.rawQuery.empty() &&
         url.fragment.empty() && (url.path.empty() || url.path == "/");
}

}  // namespace

base::Result<Endpoint> validateEndpoint(std::string_view serverURL, std::string_view topic) {
  // The parser's own reason is not passed on: it could quote credentials from the URL.
  auto parsed = parseURL(serverURL);
  if (!parsed) return base::fail(base::ErrorKind::kInvalidInput, "ntfy server URL is invalid");
  if (!isHTTPSOrigin(*parsed)) {
    return base::fail(
        base::ErrorKind::kInvalidInput,
        "ntfy server URL must be an HTTPS origin without credentials, path, query, or fragment");
  }
  if (!kTopicRule.matches(topic)) {
    return base::fail(base::ErrorKind::kInvalidInput,
                      "ntfy topic must contain 1-64 letters, numbers, dashes, or underscores");
  }
  parsed->path.clear();
  return Endpoint{.serverURL = std::move(*parsed), .topic = std::string(topic)};
}

}  // namespace config
