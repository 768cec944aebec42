/*
 * Fills script and help templates in a single pass from left to right, copying plain text and
 * replacing each known "{{key}}" with its value.
 */
#include "cli/completion_scripts.h"

#include <array>
#include <utility>

#include "cli/directive.h"

namespace cli {

std::string renderScript(std::string_view text, const ScriptParameters& parameters) {
  const std::array<std::pair<std::string_view, std::string>, 9> values{{
      {"name", parameters.name},
      {"id", parameters.identifier},
      {"request", parameters.requestWord},
      {"error", std::to_string(kDirectiveError)},
      {"nospace", std::to_string(kDirectiveNoSpace)},
      {"nofile", std::to_string(kDirectiveNoFileCompletion)},
      {"filterext", std::to_string(kDirectiveFilterFileExtension)},
      {"filterdirs", std::to_string(kDirectiveFilterDirectories)},
      {"keeporder", std::to_string(kDirectiveKeepOrder)},
  }};
  std::string script;
  script.reserve(text.size() + 256);
  while (!text.empty()) {
    const std::size_t open = text.find("{{");
    // An unclosed "{{" gives npos just as a missing one does, so the remaining text is copied as
    // it stands.
    const std::size_t close = open == std::string_view::npos ? open : text.find("}}", open);
    if (close == std::string_view::npos) break;
    const std::string_view key = text.substr(open + 2, close - open - 2);
    script.append(text.substr(0, open));
    bool known = false;
    for (const auto& [name, value] : values) {
      // The flag, not the value, marks a match, so a key with an empty value vanishes. Inserted
      // values are not scanned again.
      if (name == key) script += value, known = true;
    }
    if (!known) script.append(text.substr(open, close + 2 - open));
    text.remove_prefix(close + 2);
  }
  script.append(text);
  return script;
}

}  // namespace cli
