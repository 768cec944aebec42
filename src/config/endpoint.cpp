#include "config/endpoint.h"

#include <algorithm>
#include <cstddef>

#include "base/text.h"

namespace config {
namespace {

// A bare origin: anything more would be silently dropped or sent somewhere
// unintended when the topic is appended.
bool isHttpsOrigin(const Url& url) {
  return url.scheme == "https" && !url.host.empty() && !url.user && url.rawQuery.empty() &&
         url.fragment.empty() && (url.path.empty() || url.path == "/");
}

constexpr std::size_t kMaxTopicLength = 64;

// The rule ^[-_A-Za-z0-9]{1,64}$ as a plain character check: cheaper than a
// regular-expression engine, and a final line feed cannot slip past an end anchor.
bool isPlainTopic(std::string_view topic) {
  return !topic.empty() && topic.size() <= kMaxTopicLength &&
         std::all_of(topic.begin(), topic.end(), [](char c) {
           return base::isAsciiLetter(c) || base::isDigit(c) || c == '-' || c == '_';
         });
}

}  // namespace

base::Result<Endpoint> validateEndpoint(std::string_view serverUrl, std::string_view topic) {
  // One text for every malformed URL, which never quotes it: it could hold credentials.
  auto parsed = parseUrl(serverUrl);
  if (!parsed) return base::fail(base::ErrorKind::kInvalidInput, "ntfy server URL is invalid");
  if (!isHttpsOrigin(*parsed)) {
    return base::fail(
        base::ErrorKind::kInvalidInput,
        "ntfy server URL must be an HTTPS origin without credentials, path, query, or fragment");
  }
  if (!isPlainTopic(topic)) {
    return base::fail(base::ErrorKind::kInvalidInput,
                      "ntfy topic must contain 1-64 letters, numbers, dashes, or underscores");
  }
  parsed->path.clear();
  return Endpoint{.serverUrl = std::move(*parsed), .topic = std::string(topic)};
}

}  // namespace config
