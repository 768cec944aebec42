// The steps that turn raw input into a message; exposed for the tests.
#pragma once

#include <cstddef>
#include <string>
#include <string_view>

#include "base/error.h"

namespace message {

// Standard input is read up to this many bytes: the longest acceptable input
// (4096 bytes and a CR LF) plus one, so anything longer still fails the size test.
inline constexpr std::size_t kReadLimitBytes = 4099;

// Drops one trailing CR LF or LF; a lone trailing CR stays.
std::string_view removeLineEnding(std::string_view text);

// Size, then UTF-8, then blankness; the first failure wins.
[[nodiscard]] base::Result<std::string> validate(std::string_view text);

}  // namespace message
