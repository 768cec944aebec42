// The settings of a send: where notifications go and the token that authorises them.
#pragma once

#include <functional>
#include <string>

#include "base/environment.h"
#include "base/error.h"
#include "config/endpoint.h"

namespace config {

// The endpoint plus the access token, exactly as configured.
struct Settings {
  Endpoint endpoint;
  std::string token;
};

// Finds the user configuration directory.
using ConfigDirLookup = std::function<base::Result<std::string>()>;

// Reads the configuration file, applies the PELKOR_* overrides and validates.
[[nodiscard]] base::Result<Settings> loadSettings(const base::EnvironmentLookup& environment,
                                                  const ConfigDirLookup& configDir);

}  // namespace config
