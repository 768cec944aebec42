// The request command: runs the answer and writes it the way the completion
// scripts read it.
#include <fcntl.h>
#include <unistd.h>

#include <cerrno>
#include <cstdlib>

#include "base/output.h"
#include "cli/command_impl.h"
#include "cli/completion_request.h"
#include "cli/directive.h"
#include "cli/quote.h"

namespace cli {
namespace {

// Read when the root's own variable is unset or empty.
constexpr const char* kParserVariablePrefix = "CLI";

// "<PREFIX>_COMPLETION_DESCRIPTIONS" in upper case, with every character
// that cannot stand in a variable name made "_".
std::string descriptionsVariable(std::string_view prefix) {
  std::string name;
  for (const char c : std::string(prefix) + "_COMPLETION_DESCRIPTIONS") {
    const auto byte = static_cast<unsigned char>(c);
    if ((byte & 0xC0) == 0x80) continue;  // one "_" per character, not per byte
    if (byte >= 'a' && byte <= 'z') {
      name += static_cast<char>(byte - 'a' + 'A');
    } else if ((byte >= 'A' && byte <= 'Z') || (byte >= '0' && byte <= '9') || byte == '_') {
      name += c;
    } else {
      name += '_';
    }
  }
  return name;
}

bool descriptionsWanted(const Command& root, bool withoutDescriptions, const EnvironmentLookup& environment) {
  if (withoutDescriptions) return false;
  std::string value = environment(descriptionsVariable(root.impl().name()));
  if (value.empty()) value = environment(descriptionsVariable(kParserVariablePrefix));
  const auto wanted = parseBoolWord(value);
  return !wanted || *wanted;
}

std::string trimmed(std::string_view text) {
  constexpr std::string_view kSpace = " \t\n\v\f\r";
  const std::size_t first = text.find_first_not_of(kSpace);
  if (first == std::string_view::npos) return "";
  return std::string(text.substr(first, text.find_last_not_of(kSpace) - first + 1));
}

// One line per candidate: a description would be read as a new candidate
// after a line feed, so only the first line counts.
std::string candidateLine(std::string_view candidate, bool descriptions) {
  if (!descriptions) candidate = candidate.substr(0, candidate.find('\t'));
  candidate = candidate.substr(0, candidate.find('\n'));
  return trimmed(candidate) + "\n";
}

// The debug file is the trail the user asked the request to leave; when it
// cannot be written, the request stops at once with status 1, the only place
// the program ends outside the front end and the only use of that status, so
// that a broken debug setup shows instead of completion silently going on
// without its trail.  Nothing has been written to standard output yet and the
// request holds nothing that needs unwinding.
void appendToDebugFile(const std::string& line, const Invocation& invocation) {
  const std::string path = invocation.environment("BASH_COMP_DEBUG_FILE");
  if (path.empty()) return;
  base::Error failure;
  const int fd = open(path.c_str(), O_WRONLY | O_APPEND | O_CREAT | O_CLOEXEC, 0644);
  if (fd < 0) {
    failure = base::newSystemError("open " + path, errno);
  } else {
    if (!base::writeAll(fd, line)) failure = base::newSystemError("write " + path, errno);
    close(fd);
  }
  if (!failure) return;
  base::writeAll(invocation.streams.err, "Error: " + base::escapeControls(failure->Error()) + "\n");
  std::_Exit(1);
}

base::Error runRequest(Command& request, const std::vector<std::string>& args, const Invocation& invocation,
                       bool withoutDescriptions) {
  Command& root = request.impl().root();
  // With the request as its only subcommand the root would look like a
  // command with subcommands; the line being completed never names it.
  if (root.impl().children.size() == 1) root.impl().detach(request);
  const Answer answer = answerRequest(root, args);

  if (answer.error) {
    // The words being completed may hold control characters; the line stays one line.
    const std::string line = "[Debug] [Error] " + base::escapeControls(answer.error->Error()) + "\n";
    appendToDebugFile(line, invocation);
    base::writeAll(invocation.streams.err, line);
  }
  const bool descriptions = descriptionsWanted(root, withoutDescriptions, invocation.environment);
  std::string output;
  for (const std::string& candidate : answer.candidates) output += candidateLine(candidate, descriptions);
  // Appended piece by piece: g++ 12 at -O3 misreports a chained concatenation here (-Wrestrict).
  output += ':';
  output += std::to_string(answer.directive);
  output += '\n';
  // The shell reads what it can; a failed write changes nothing here.
  base::writeAll(invocation.streams.out, output);
  base::writeAll(invocation.streams.err,
                 "Completion ended with directive: " + directiveNames(answer.directive) + "\n");
  return nullptr;
}

}  // namespace

std::unique_ptr<Command> newRequestCommand(bool withoutDescriptions) {
  auto request =
      std::make_unique<Command>(std::string(kRequestWord) + " [command-line]",
                                "Request shell completion choices for the specified command-line", "");
  Command::Impl& impl = request->impl();
  impl.aliases = {kRequestWordWithoutDescriptions};
  impl.hidden = true;
  impl.flagParsingDisabled = true;
  impl.flagsInUseLine = false;
  impl.argumentRule = [](const std::vector<std::string>& args) -> base::Error {
    if (!args.empty()) return nullptr;
    return base::newError("requires at least 1 arg(s), only received 0");
  };
  impl.run = [withoutDescriptions](Command& command, const std::vector<std::string>& args,
                                   const Invocation& invocation) {
    return runRequest(command, args, invocation, withoutDescriptions);
  };
  return request;
}

}  // namespace cli
