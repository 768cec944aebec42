// The hidden request that installed completion scripts send: the words of
// the line being edited in, candidates and a directive out.
#pragma once

#include <optional>
#include <string>
#include <vector>

#include "base/error.h"
#include "cli/command.h"

namespace cli {

inline constexpr const char* kRequestWord = "__complete";
inline constexpr const char* kRequestWordWithoutDescriptions = "__completeNoDesc";

struct Answer {
  std::vector<std::string> candidates{};  // "text" or "text\tdescription"
  int directive = 0;
  std::optional<base::Error> error{};  // reported, but the answer still goes out
};

// Completes `current`, the word under the cursor (possibly empty), for a
// line that calls `command` with `args` before the cursor.
Answer answerRequest(Command& command, std::vector<std::string> args, std::string current);

}  // namespace cli
