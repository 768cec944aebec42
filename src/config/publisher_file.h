// The configuration file: where it is, whether it may be trusted, and what it says.
#pragma once

#include <array>
#include <string>
#include <string_view>

#include "base/error.h"
#include "config/byte_reader.h"
#include "config/config.h"

namespace config {

// What the file says, exactly as decoded; a key left out leaves its field empty.
struct publisherFile {
  std::string ServerURL;
  std::string Topic;
  std::string Token;
};

// One setting: its key in the file, the variable that overrides it, its field.
struct setting {
  std::string_view key;
  std::string_view variable;
  std::string publisherFile::*field;
};

// In the order the overrides are looked up.
inline constexpr std::array<setting, 3> kSettings{{
    {"server_url", "PELKOR_SERVER_URL", &publisherFile::ServerURL},
    {"topic", "PELKOR_TOPIC", &publisherFile::Topic},
    {"token", "PELKOR_TOKEN", &publisherFile::Token},
}};

// Loads the file at explicitPath, or at <config dir>/pelkor/config.json when
// that is empty; a missing file at the default place reads as an empty record.
base::Result<publisherFile> loadPublisherFile(std::string_view explicitPath,
                                              const ConfigDirLookup& configDir);

// Decodes one JSON object with only the three keys, then insists on the end of input.
base::Result<publisherFile> decodePublisherFile(ByteReader& input);

// Joins with "/" and resolves ".", ".." and repeated separators lexically.
std::string cleanPath(std::string_view path);

}  // namespace config
