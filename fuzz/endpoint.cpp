// The URL parser and the endpoint check.  The input is the server URL, then
// optionally a NUL byte and the topic.
#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>

#include "config/config.h"
#include "config/url.h"
#include "ntfy/request.h"
#include "reference.h"

namespace {

bool hasControlByte(std::string_view text) {
  for (const char c : text) {
    const auto byte = static_cast<unsigned char>(c);
    if (byte < 0x20 || byte == 0x7F) return true;
  }
  return false;
}

// Whatever the parser accepts renders to a text that it accepts again and
// renders the same way: the rendering is what a request line is made from.
void checkRoundTrip(std::string_view text) {
  const auto parsed = config::parseURL(text);
  if (!parsed) return;
  FUZZ_CHECK(!hasControlByte(parsed->scheme + parsed->host + parsed->path + parsed->rawQuery));
  const std::string rendered = parsed->String();
  const auto again = config::parseURL(rendered);
  FUZZ_CHECK(again.has_value(), rendered);
  FUZZ_CHECK(again->String() == rendered, rendered);
}

// An accepted endpoint is a bare HTTPS origin, and the address a notification
// goes to names exactly that host and the topic, nothing else.
void checkEndpoint(const config::Endpoint& endpoint, std::string_view topic) {
  const config::URL& server = endpoint.ServerURL;
  FUZZ_CHECK(server.scheme == "https");
  FUZZ_CHECK(!server.host.empty());
  FUZZ_CHECK(!server.user.has_value());
  FUZZ_CHECK(server.opaque.empty() && server.path.empty() && server.rawQuery.empty() &&
             server.fragment.empty());
  FUZZ_CHECK(endpoint.Topic == topic);
  FUZZ_CHECK(fuzzref::plainTopic(topic), topic);

  config::Publisher settings;
  static_cast<config::Endpoint&>(settings) = endpoint;
  settings.Token = "tk_fuzz";
  const std::string address = ntfy::topicURL(settings);
  const auto target = config::parseURL(address);
  FUZZ_CHECK(target.has_value(), address);
  FUZZ_CHECK(target->scheme == "https" && !target->user.has_value(), address);
  FUZZ_CHECK(target->host == server.host, address);
  FUZZ_CHECK(target->path == "/" + endpoint.Topic, address);
  FUZZ_CHECK(target->rawQuery.empty() && target->fragment.empty(), address);

  // Validating the rendered origin again gives the same origin.
  const auto again = config::ValidateEndpoint(server.String(), topic);
  FUZZ_CHECK(again.has_value(), server.String());
  FUZZ_CHECK(again->ServerURL.String() == server.String(), server.String());
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  const std::string_view input(reinterpret_cast<const char*>(data), size);
  const std::size_t split = input.find('\0');
  const std::string_view url = input.substr(0, split);
  const std::string_view topic = split == std::string_view::npos ? "alerts" : input.substr(split + 1);

  checkRoundTrip(url);

  const auto endpoint = config::ValidateEndpoint(url, topic);
  if (endpoint) {
    checkEndpoint(*endpoint, topic);
    return 0;
  }
  const std::string text = endpoint.error()->Error();
  FUZZ_CHECK(
      text == "ntfy server URL is invalid" ||
          text == "ntfy server URL must be an HTTPS origin without credentials, path, query, or fragment" ||
          text == "ntfy topic must contain 1-64 letters, numbers, dashes, or underscores",
      text);
  if (text.starts_with("ntfy topic")) FUZZ_CHECK(!fuzzref::plainTopic(topic), topic);
  return 0;
}
