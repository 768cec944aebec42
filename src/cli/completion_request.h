// The hidden request that installed completion scripts send: the words of
// the line being edited in, candidates and a directive out.
#pragma once

#include <memory>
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
  base::Error error{};  // reported, but the answer still goes out
};

// Completes the last of `words` (the word under the cursor, possibly empty)
// for the command line `words` make below `root`.  words is not empty.
Answer answerRequest(Command& root, std::vector<std::string> words);

// The request command, attached to the root only in runs that call it.
// `withoutDescriptions` is true when the run called it by its second name.
std::unique_ptr<Command> newRequestCommand(bool withoutDescriptions);

}  // namespace cli
