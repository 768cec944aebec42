// What the configuration file says, and which variable overrides each setting.
#pragma once

#include <array>
#include <string>
#include <string_view>

namespace config {

// Exactly as decoded; a key left out leaves its field empty.
struct SettingsFile {
  std::string serverUrl;
  std::string topic;
  std::string token;
};

// One setting: its key in the file, the variable that overrides it, its field.
struct Setting {
  std::string_view key;
  std::string_view variable;
  std::string SettingsFile::* field;
};

// In the order the overrides are looked up.
inline constexpr std::array<Setting, 3> kSettings{{
    {"server_url", "PELKOR_SERVER_URL", &SettingsFile::serverUrl},
    {"topic", "PELKOR_TOPIC", &SettingsFile::topic},
    {"token", "PELKOR_TOKEN", &SettingsFile::token},
}};

}  // namespace config
