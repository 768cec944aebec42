// Writing a completion request's answer the way the completion scripts read
// it: one candidate per line, then ":<directive>"; diagnostics on the side.
#pragma once

#include <string>
#include <string_view>

#include "base/environment.h"
#include "cli/completion_request.h"

namespace cli {

// Writes the answer to `outputFd` and the closing directive names to
// `errorFd`, after the answer's error if it has one.  The error line is
// also appended to the file BASH_COMP_DEBUG_FILE names; when that file
// cannot be written, only an "Error: " line goes out and the result is false.
[[nodiscard]] bool sendAnswer(const Answer& answer, std::string_view program, bool withoutDescriptions,
                              int outputFd, int errorFd, const base::EnvironmentLookup& environment);

// "<PROGRAM>_COMPLETION_DESCRIPTIONS", the variable that can switch the
// descriptions off, for a program name.
std::string descriptionsVariable(std::string_view program);

// The candidate lines and the directive line, as standard output gets them.
std::string answerText(const Answer& answer, bool descriptions);

}  // namespace cli
