// The quoting and boolean words that parse errors and help texts show.
#pragma once

#include <optional>
#include <string>
#include <string_view>

#include "base/quote.h"

namespace cli {

// Values in parse errors and help defaults are quoted as everywhere else.
using base::quote;
using base::quoteCharacter;

// "1", "t", "T", "TRUE", "true", "True" and their false twins; nothing for
// any other word, the empty one included.
std::optional<bool> parseBoolWord(std::string_view word);

// The error text of a word that parseBoolWord refuses.
std::string boolSyntaxError(std::string_view word);

}  // namespace cli
