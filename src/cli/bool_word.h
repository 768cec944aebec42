// The words a boolean flag and the descriptions switch accept.
#pragma once

#include <optional>
#include <string>
#include <string_view>

namespace cli {

// "1", "t", "T", "TRUE", "true", "True" and their false twins; nothing for
// any other word, the empty one included.
std::optional<bool> parseBoolWord(std::string_view word);

// The error text of a word that parseBoolWord refuses.
std::string boolSyntaxError(std::string_view word);

}  // namespace cli
