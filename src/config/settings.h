// The settings of a send: where notifications go and the token that authorises them.
#pragma once

#include <string>

#include "base/environment.h"
#include "base/error.h"
#include "base/trace.h"
#include "config/endpoint.h"

namespace config {

// The endpoint plus the access token, exactly as configured.
struct Settings {
  Endpoint endpoint;
  std::string token;
};

// Reads the configuration file, applies the PELKOR_* overrides and validates.
// The environment also gives the configuration directory.  The trace learns
// which file was read (or where none was found), where each setting came from,
// and the server and topic once they are valid; never the token nor a server
// URL that has not passed its checks (it may hold credentials).
[[nodiscard]] base::Result<Settings> loadSettings(const base::EnvironmentLookup& environment,
                                                  const base::Trace& trace = {});

}  // namespace config
