/*
 * Turns a directive's bits into readable names, in table order.
 */
#include "cli/directive.h"

#include <array>
#include <utility>

namespace cli {

std::string directiveNames(int directive) {
  static constexpr std::array<std::pair<int, const char*>, 6> kNames{{
      {kDirectiveError, "Error"},
      {kDirectiveNoSpace, "NoSpace"},
      {kDirectiveNoFileCompletion, "NoFileCompletion"},
      {kDirectiveFilterFileExtension, "FilterFileExtension"},
      {kDirectiveFilterDirectories, "FilterDirectories"},
      {kDirectiveKeepOrder, "KeepOrder"},
  }};
  std::string names;
  for (const auto& [bit, name] : kNames) {
    // Bits combine: 6 is 2 and 4, giving "NoSpace, NoFileCompletion". A bit outside the table adds
    // no name, so 64 alone reads "Default", as 0 does.
    if ((directive & bit) == 0) continue;
    if (!names.empty()) names += ", ";
    names += name;
  }
  return names.empty() ? "Default" : names;
}

}  // namespace cli
