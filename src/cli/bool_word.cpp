/*
 * Turns a word into a boolean by exact comparison with fixed spellings, so mixed case such as
 * "tRUE" yields nullopt, whose message boolSyntaxError builds.
 */
#include "cli/bool_word.h"

#include "base/quote.h"

namespace cli {

std::optional<bool> parseBoolWord(std::string_view word) {
  if (word == "1" || word == "t" || word == "T" || word == "TRUE" || word == "true" || word == "True")
    return true;
  if (word == "0" || word == "f" || word == "F" || word == "FALSE" || word == "false" || word == "False")
    return false;
  return std::nullopt;
}

std::string boolSyntaxError(std::string_view word) {
  return "parseBool: parsing " + base::quote(word) + ": invalid syntax";
}

}  // namespace cli
