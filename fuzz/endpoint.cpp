// The URL parser and the endpoint check.  The input is the server URL, then
// optionally a NUL byte and the topic.
#include "config/endpoint.h"

#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>

#include "config/settings.h"
#include "config/url.h"
#include "ntfy/request.h"
#include "reference.h"
#include "transport/ascii_host.h"

namespace {

bool hasControlByte(std::string_view text) {
  for (const char c : text) {
    const auto byte = static_cast<unsigned char>(c);
    if (byte < 0x20 || byte == 0x7F) return true;
  }
  return false;
}

// The parts written back as a URL: "scheme:", "//user@host" when there is
// an authority, the path, then the query and the fragment when present.
std::string render(const config::Url& url) {
  std::string out;
  if (!url.scheme.empty()) out += url.scheme + ":";
  if (!url.host.empty() || url.user || (!url.scheme.empty() && !url.path.empty())) {
    out += "//";
    if (url.user) out += *url.user + "@";
    out += config::authority(url);
  }
  out += url.path;
  if (url.hasEmptyQuery || !url.rawQuery.empty()) out += "?" + url.rawQuery;
  if (!url.fragment.empty()) out += "#" + url.fragment;
  return out;
}

bool sameParts(const config::Url& left, const config::Url& right) {
  return left.scheme == right.scheme && left.user == right.user && left.host == right.host &&
         left.port == right.port && left.portSpelled == right.portSpelled && left.path == right.path &&
         left.rawQuery == right.rawQuery && left.fragment == right.fragment &&
         left.hasEmptyQuery == right.hasEmptyQuery;
}

// Whatever the parser accepts holds no control byte, and its parts written
// back as a URL parse to the same parts: nothing is lost or moved between
// the parts that a request line is made from.
// A URL without a host is left out: the parts cannot tell an empty
// authority ("//:") from none, and no such URL names a server.
void checkRoundTrip(std::string_view text) {
  const auto parsed = config::parseUrl(text);
  if (!parsed || parsed->host.empty()) return;
  FUZZ_CHECK(!hasControlByte(parsed->scheme + parsed->host + parsed->path + parsed->rawQuery));
  const std::string rendered = render(*parsed);
  const auto again = config::parseUrl(rendered);
  FUZZ_CHECK(again.has_value(), rendered);
  FUZZ_CHECK(sameParts(*again, *parsed), rendered);
}

// An accepted endpoint is a bare HTTPS origin, and the address a notification
// goes to names exactly that host and the topic, nothing else.
void checkEndpoint(const config::Endpoint& endpoint, std::string_view topic) {
  const config::Url& server = endpoint.serverUrl;
  FUZZ_CHECK(server.scheme == "https");
  FUZZ_CHECK(!server.host.empty());
  FUZZ_CHECK(!server.user.has_value());
  FUZZ_CHECK(server.path.empty() && server.rawQuery.empty() && server.fragment.empty());
  FUZZ_CHECK(endpoint.topic == topic);
  FUZZ_CHECK(testsupport::plainTopic(topic), topic);

  config::Settings settings;
  settings.endpoint = endpoint;
  settings.token = "tk_fuzz";
  const auto posted = ntfy::prepareRequest(settings, {"hi", "", ""});
  const auto asciiHost = transport::asciiHost(server.host);
  if (!posted) {
    // Only a name with no ASCII form, or whose ASCII form is no URL host
    // (IDNA maps some characters to ASCII that a host may not hold), may stop
    // the request, and then nothing is sent.
    FUZZ_CHECK(posted.error().message.starts_with("create ntfy request"), posted.error().message);
    return;
  }
  const std::string& address = posted->url;
  const auto target = config::parseUrl(address);
  FUZZ_CHECK(target.has_value(), address);
  FUZZ_CHECK(target->scheme == "https" && !target->user.has_value(), address);
  FUZZ_CHECK(asciiHost.has_value() && target->host == *asciiHost, address);
  FUZZ_CHECK(target->port == server.port, address);
  FUZZ_CHECK(target->path == "/" + endpoint.topic, address);
  FUZZ_CHECK(target->rawQuery.empty() && target->fragment.empty(), address);

  // Validating the rendered origin again gives the same origin.
  const std::string origin = render(server);
  const auto again = config::validateEndpoint(origin, topic);
  FUZZ_CHECK(again.has_value(), origin);
  FUZZ_CHECK(sameParts(again->serverUrl, server), origin);
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  const std::string_view input(reinterpret_cast<const char*>(data), size);
  const std::size_t split = input.find('\0');
  const std::string_view url = input.substr(0, split);
  const std::string_view topic = split == std::string_view::npos ? "alerts" : input.substr(split + 1);

  checkRoundTrip(url);

  const auto endpoint = config::validateEndpoint(url, topic);
  if (endpoint) {
    checkEndpoint(*endpoint, topic);
    return 0;
  }
  const std::string& text = endpoint.error().message;
  FUZZ_CHECK(
      text == "ntfy server URL is invalid" ||
          text == "ntfy server URL must be an HTTPS origin without credentials, path, query, or fragment" ||
          text == "ntfy topic must contain 1-64 letters, numbers, dashes, or underscores",
      text);
  if (text.starts_with("ntfy topic")) FUZZ_CHECK(!testsupport::plainTopic(topic), topic);
  return 0;
}
