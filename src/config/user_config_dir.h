// The user configuration directory.
#pragma once

#include <string>

#include "base/environment.h"
#include "base/error.h"

namespace config {

// The platform rule on Linux: $XDG_CONFIG_HOME if absolute, else $HOME/.config.
[[nodiscard]] base::Result<std::string> userConfigDir(const base::EnvironmentLookup& environment);

}  // namespace config
