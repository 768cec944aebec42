// The number a completion request ends its answer with: bits that tell the
// shell script what to do with the candidates.
#pragma once

#include <string>

namespace cli {

enum Directive : int {
  kDirectiveDefault = 0,  // the shell may fall back to completing file names
  kDirectiveError = 1,
  kDirectiveNoSpace = 2,
  kDirectiveNoFileCompletion = 4,
  kDirectiveFilterFileExtension = 8,
  kDirectiveFilterDirectories = 16,
  kDirectiveKeepOrder = 32,
};

// The names of the bits that are set, for the request's closing line.
std::string directiveNames(int directive);

}  // namespace cli
