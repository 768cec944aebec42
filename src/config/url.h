// A parsed URL, kept in the parts that endpoint validation and the request need.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

namespace config {

// An opaque URL ("mailto:x", "https:host") keeps only its scheme, query and
// fragment: it has no host, so no endpoint check can accept it.
struct Url {
  std::string scheme{};               // lower case
  std::optional<std::string> user{};  // present (possibly empty) when the text had "user@"
  std::string host{};                 // a name (letter case kept) or a bracketed IPv6 literal; no port
  std::uint16_t port = 0;             // the port spelled, else the scheme's (443, 80; 0 for others)
  bool portSpelled = false;           // digits follow the ":"; "https://host:" spells none
  std::string path{};                 // escapes kept as written
  std::string rawQuery{};
  std::string fragment{};
  bool hasEmptyQuery = false;  // the text ended in a lone "?", which the request keeps
};

// Parses an absolute or relative URL reference; nothing for control
// characters, bad percent escapes and malformed hosts or ports.  No reason is
// given: each caller refuses with a text of its own.
[[nodiscard]] std::optional<Url> parseUrl(std::string_view text);

// "host" or "host:port", the port only where the URL spelled one: how a
// request and the trace name the server.  `host` stands in for the URL's own
// (its ASCII form, say).
[[nodiscard]] std::string authority(const Url& url, std::string_view host);
[[nodiscard]] std::string authority(const Url& url);

}  // namespace config
