// Publisher settings: where notifications go and the token that authorises them.
#pragma once

#include <functional>
#include <string>
#include <string_view>

#include "base/error.h"
#include "config/url.h"

namespace config {

// The server's origin and the topic, both validated.
struct Endpoint {
  URL ServerURL;
  std::string Topic;
};

// The endpoint plus the access token, exactly as configured.
struct Publisher : Endpoint {
  std::string Token;
};

// Looks up an environment variable; unset reads as empty.
using EnvironmentLookup = std::function<std::string(std::string_view name)>;
// Finds the user configuration directory.
using ConfigDirLookup = std::function<base::Result<std::string>()>;

// The platform rule on Linux: $XDG_CONFIG_HOME if absolute, else $HOME/.config.
base::Result<std::string> UserConfigDir(const EnvironmentLookup& environment);

// Reads the configuration file, applies the PELKOR_* overrides and validates.
base::Result<Publisher> LoadPublisher(const EnvironmentLookup& environment, const ConfigDirLookup& configDir);

// Checks that serverURL is a bare HTTPS origin and topic a plain topic name.
base::Result<Endpoint> ValidateEndpoint(std::string_view serverURL, std::string_view topic);

}  // namespace config
