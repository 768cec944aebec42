// The strict decoding of the configuration file's content.
#pragma once

#include "base/error.h"
#include "config/byte_reader.h"
#include "config/file_settings.h"

namespace config {

// Decodes one JSON object with only the three keys, then insists on the end of input.
[[nodiscard]] base::Result<SettingsFile> decodeSettingsFile(ByteReader& input);

}  // namespace config
