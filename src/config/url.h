// A parsed URL, kept in the parts that endpoint validation and the request need.
#pragma once

#include <optional>
#include <string>
#include <string_view>

namespace config {

// An opaque URL ("mailto:x", "https:host") keeps only its scheme, query and
// fragment: it has no host, so no endpoint check can accept it.
struct Url {
  std::string scheme{};               // lower case
  std::optional<std::string> user{};  // present (possibly empty) when the text had "user@"
  std::string host{};                 // host and optional ":port", letter case kept
  std::string path{};                 // escapes kept as written
  std::string rawQuery{};
  std::string fragment{};
  bool hasEmptyQuery = false;  // the text ended in a lone "?", which the request keeps
};

// Parses an absolute or relative URL reference; nothing for control
// characters, bad percent escapes and malformed hosts or ports.  No reason is
// given: each caller refuses with a text of its own.
[[nodiscard]] std::optional<Url> parseUrl(std::string_view text);

}  // namespace config
