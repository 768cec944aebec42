// The settings of a send: where notifications go and the token that authorises them.
#pragma once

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

// Reads the configuration file, applies the PELKOR_* overrides and validates.
// The environment also gives the configuration directory.
[[nodiscard]] base::Result<Settings> loadSettings(const base::EnvironmentLookup& environment);

}  // namespace config
