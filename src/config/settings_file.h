// The configuration file: where it is, whether it may be trusted, and what it says.
#pragma once

#include <array>
#include <string>
#include <string_view>

#include "base/environment.h"
#include "base/error.h"
#include "base/trace.h"

namespace config {

// What the file says, exactly as decoded; a key left out leaves its field empty.
struct SettingsFile {
  std::string serverUrl;
  std::string topic;
  std::string token;
};

// One setting: its key in the file, the variable that overrides it, its field.
struct Setting {
  std::string_view key;
  std::string_view variable;
  std::string SettingsFile::*field;
};

// In the order the overrides are looked up.
inline constexpr std::array<Setting, 3> kSettings{{
    {"server_url", "PELKOR_SERVER_URL", &SettingsFile::serverUrl},
    {"topic", "PELKOR_TOPIC", &SettingsFile::topic},
    {"token", "PELKOR_TOKEN", &SettingsFile::token},
}};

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
