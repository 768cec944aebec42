// The configuration file: where it is, whether it may be trusted, and what it says.
#pragma once

#include <string>
#include <string_view>

#include "base/environment.h"
#include "base/error.h"
#include "base/trace.h"
#include "config/file_settings.h"

namespace config {

// Loads the file at explicitPath, or at <config dir>/pelkor/config.json when
// that is empty, the directory found through the environment; a missing file
// at the default place reads as an empty record.  The trace learns the path,
// or that no file was found there.
[[nodiscard]] base::Result<SettingsFile> loadSettingsFile(std::string_view explicitPath,
                                                          const base::EnvironmentLookup& environment,
                                                          const base::Trace& trace = {});

// The user configuration directory by the platform rule on Linux:
// $XDG_CONFIG_HOME if absolute, else $HOME/.config.
[[nodiscard]] base::Result<std::string> userConfigDir(const base::EnvironmentLookup& environment);

}  // namespace config
