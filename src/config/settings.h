// The settings of a send: where notifications go and the token that authorises them.
#pragma once

#include <functional>
#include <string>

#include "base/environment.h"
#include "base/error.h"
#include "base/trace.h"
#include "config/endpoint.h"

namespace config {

// The endpoint plus the access token, exactly as configured.
struct Settings : Endpoint {
  std::string token;
};

// Finds the user configuration directory.
using ConfigDirLookup = std::function<base::Result<std::string>()>;

// Reads the configuration file, applies the PELKOR_* overrides and validates.
// The trace learns which file was read (or where none was found), where each
// setting came from, and the server and topic once they are valid; never the
// token nor a server URL that has not passed its checks (it may hold credentials).
[[nodiscard]] base::Result<Settings> loadSettings(const base::EnvironmentLookup& environment,
                                                  const ConfigDirLookup& configDir,
                                                  const base::Trace& trace = {});

}  // namespace config
