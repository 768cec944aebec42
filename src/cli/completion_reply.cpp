#include "cli/completion_reply.h"

#include <fcntl.h>

#include <cerrno>
#include <optional>

#include "base/file_descriptor.h"
#include "base/output.h"
#include "base/quote.h"
#include "base/text.h"
#include "cli/bool_word.h"
#include "cli/directive.h"

namespace cli {
namespace {

// Read when the program's own variable is unset or empty.
constexpr std::string_view kParserVariablePrefix = "CLI";

bool descriptionsWanted(std::string_view program, bool withoutDescriptions,
                        const base::EnvironmentLookup& environment) {
  if (withoutDescriptions) return false;
  std::string value = environment(descriptionsVariable(program));
  if (value.empty()) value = environment(descriptionsVariable(kParserVariablePrefix));
  const auto wanted = parseBoolWord(value);
  return !wanted || *wanted;
}

// One line per candidate: a description would be read as a new candidate
// after a line feed, so only the first line counts.
std::string candidateLine(std::string_view candidate, bool descriptions) {
  if (!descriptions) candidate = candidate.substr(0, candidate.find('\t'));
  candidate = candidate.substr(0, candidate.find('\n'));
  return std::string(base::trimAsciiSpace(candidate)) + "\n";
}

// The debug file is the trail the user asked the request to leave; when it
// cannot be written, the request stops at once (the front end ends the run
// with status 1, the only use of that status), so that a broken debug setup
// shows instead of completion silently going on without its trail.  Nothing
// has been written to standard output yet.
[[nodiscard]] bool appendToDebugFile(const std::string& line, int errorFd,
                                     const base::EnvironmentLookup& environment) {
  const std::string path = environment("BASH_COMP_DEBUG_FILE");
  if (path.empty()) return true;
  std::optional<base::Error> failure;
  const base::UniqueFd file(open(path.c_str(), O_WRONLY | O_APPEND | O_CREAT | O_CLOEXEC, 0644));
  if (!file) {
    failure = base::systemError("open " + path, errno);
  } else if (!base::writeAll(file.get(), line)) {
    failure = base::systemError("write " + path, errno);
  }
  if (!failure) return true;
  base::writeAll(errorFd, "Error: " + base::escapeControls(failure->message) + "\n");
  return false;
}

}  // namespace

std::string descriptionsVariable(std::string_view program) {
  std::string name;
  for (const char c : std::string(program) + "_COMPLETION_DESCRIPTIONS") {
    const auto byte = static_cast<unsigned char>(c);
    if ((byte & 0xC0) == 0x80) continue;  // one "_" per character, not per byte
    if (byte >= 'a' && byte <= 'z') {
      name += static_cast<char>(byte - 'a' + 'A');
    } else if (base::isAsciiLetter(byte) || base::isDigit(byte) || byte == '_') {
      name += c;
    } else {
      name += '_';
    }
  }
  return name;
}

std::string answerText(const Answer& answer, bool descriptions) {
  std::string text;
  for (const std::string& candidate : answer.candidates) text += candidateLine(candidate, descriptions);
  // Appended piece by piece: g++ 12 at -O3 misreports a chained concatenation here (-Wrestrict).
  text += ':';
  text += std::to_string(answer.directive);
  text += '\n';
  return text;
}

bool sendAnswer(const Answer& answer, std::string_view program, bool withoutDescriptions, int outputFd,
                int errorFd, const base::EnvironmentLookup& environment) {
  if (answer.error) {
    // The words being completed may hold control characters; the line stays one line.
    const std::string line = "[Debug] [Error] " + base::escapeControls(answer.error->message) + "\n";
    if (!appendToDebugFile(line, errorFd, environment)) return false;
    base::writeAll(errorFd, line);
  }
  const bool descriptions = descriptionsWanted(program, withoutDescriptions, environment);
  // The shell reads what it can; a failed write changes nothing here.
  base::writeAll(outputFd, answerText(answer, descriptions));
  base::writeAll(errorFd, "Completion ended with directive: " + directiveNames(answer.directive) + "\n");
  return true;
}

}  // namespace cli
