// Where notifications go: a server's HTTPS origin and a topic on it.
#pragma once

#include <string>
#include <string_view>

#include "base/error.h"
#include "config/url.h"

namespace config {

// The server's origin and the topic, both validated.
struct Endpoint {
  URL serverURL;
  std::string topic;
};

// Checks that serverURL is a bare HTTPS origin and topic a plain topic name.
[[nodiscard]] base::Result<Endpoint> validateEndpoint(std::string_view serverURL, std::string_view topic);

}  // namespace config
