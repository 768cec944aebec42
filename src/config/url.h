// A parsed URL, kept in the parts that endpoint validation and the request need.
#pragma once

#include <optional>
#include <string>
#include <string_view>

#include "base/error.h"

namespace config {

struct URL {
  std::string scheme{};               // lower case
  std::string opaque{};               // what follows "scheme:" when no "/" comes next ("mailto:x")
  std::optional<std::string> user{};  // present (possibly empty) when the text had "user@"
  std::string host{};                 // host and optional ":port", letter case kept
  std::string path{};                 // path, query and fragment as written, escapes kept
  std::string rawQuery{};
  std::string fragment{};
  bool forceQuery = false;  // the text ended in a lone "?"

  // "scheme://host" + path, then "?" + query (or a lone "?" when forceQuery),
  // then "#" + fragment, each part only when present.
  std::string String() const;
};

// Parses an absolute or relative URL reference; refuses control characters,
// bad percent escapes and malformed hosts or ports.
base::Result<URL> parseURL(std::string_view text);

}  // namespace config
