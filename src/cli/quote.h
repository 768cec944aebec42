// The quoting and boolean words that parse errors and help texts show.
#pragma once

#include <optional>
#include <string>
#include <string_view>

namespace cli {

// The text in double quotes, with backslash escapes for the quote, the
// backslash, control and other unprintable characters and bytes that are not
// UTF-8, so that every value reads unambiguously on one line.
std::string quote(std::string_view text);

// One byte as a character in single quotes, the byte read as the code point of
// the same number (so 0xE9 shows as 'é'), escaped like quote().
std::string quoteCharacter(unsigned char byte);

// "1", "t", "T", "TRUE", "true", "True" and their false twins; nothing for
// any other word, the empty one included.
std::optional<bool> parseBoolWord(std::string_view word);

// The error text of a word that parseBoolWord refuses.
std::string boolSyntaxError(std::string_view word);

}  // namespace cli
