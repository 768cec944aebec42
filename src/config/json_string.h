// JSON string literals: escapes, surrogate pairs and the UTF-8 of the raw bytes.
#pragma once

#include <string>

#include "base/error.h"
#include "config/byte_reader.h"

namespace config::json {

// Reads the rest of a string literal, called after its opening quote, and
// appends the decoded text to *out; with out null the text is only checked.
// Secrets pass through here, so errors never show the offending byte.
[[nodiscard]] base::Status readString(ByteReader& input, std::string* out);

// The error for a byte that is missing (ByteReader::kEnd or kFailed): the end
// of input inside a value, or the read failure itself.
base::Error missingByte(const ByteReader& input, int byte);

}  // namespace config::json
