// Where notifications go: a server's HTTPS origin and a topic on it.
#pragma once

#include <string>
#include <string_view>

#include "base/error.h"
#include "config/url.h"

namespace config {

// The server's origin and the topic, both validated.
struct Endpoint {
  Url serverUrl;
  std::string topic;
};

// Checks that serverUrl is a bare HTTPS origin and topic a plain topic name.
[[nodiscard]] base::Result<Endpoint> validateEndpoint(std::string_view serverUrl, std::string_view topic);

}  // namespace config
