// The command line, completion requests included, through runCommandLine
// with the program's real flag tables.  The input is the argument list,
// split on NUL bytes.  The send handler only records, so nothing is sent.
#include "cli/command_line.h"

#include <sys/mman.h>
#include <unistd.h>

#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "reference.h"

namespace {

struct Sent {
  cli::SendOptions options;
  std::vector<std::string> words;
};

struct Streams {
  int output = memfd_create("stdout", MFD_CLOEXEC);
  int error = memfd_create("stderr", MFD_CLOEXEC);
};

const Streams& streams() {
  static const Streams opened = [] {
    Streams s;
    if (s.output < 0 || s.error < 0) fuzzref::fail("open the output streams");
    return s;
  }();
  return opened;
}

void empty(int fd) {
  if (ftruncate(fd, 0) != 0 || lseek(fd, 0, SEEK_SET) != 0) fuzzref::fail("empty an output stream");
}

std::string readBack(int fd) {
  std::string text;
  char buffer[4096];
  for (off_t at = 0;;) {
    const ssize_t count = pread(fd, buffer, sizeof buffer, at);
    if (count <= 0) break;
    text.append(buffer, static_cast<std::size_t>(count));
    at += count;
  }
  return text;
}

std::vector<std::string> splitArguments(std::string_view input) {
  std::vector<std::string> args;
  if (input.empty()) return args;
  for (std::size_t start = 0;;) {
    const std::size_t end = input.find('\0', start);
    args.emplace_back(input.substr(start, end - start));
    if (end == std::string_view::npos) return args;
    start = end + 1;
  }
}

// A completion request answers with candidate lines and then ":" and the directive.
void checkCompletionAnswer(const std::string& output) {
  FUZZ_CHECK(output.ends_with(":0\n") || output.ends_with(":4\n"), output);
  const std::string body = output.substr(0, output.size() - 3);
  FUZZ_CHECK(body.empty() || body.back() == '\n', output);
  FUZZ_CHECK(body.find("\n:") == std::string::npos && !body.starts_with(':'), output);
}

// The message words when the line holds nothing for the parser to act on:
// no word that looks like a flag, or everything after a leading "--".
std::optional<std::vector<std::string>> onlyWords(const std::vector<std::string>& args) {
  if (!args.empty() && args[0] == "--") return std::vector<std::string>(args.begin() + 1, args.end());
  // Empty words are passed over in the search for a command word.
  const auto first =
      std::find_if(args.begin(), args.end(), [](const std::string& word) { return !word.empty(); });
  if (args.empty() || (first != args.end() &&
                       (*first == "completion" || *first == "__complete" || *first == "__completeNoDesc"))) {
    return std::nullopt;
  }
  for (const std::string& word : args) {
    if (word.starts_with('-')) return std::nullopt;
  }
  return args;
}

}  // namespace

extern "C" int LLVMFuzzerInitialize(int*, char***) {
  // A debug file would be written on every request, and a failing one ends
  // the process; the description switches are the fuzzer's to leave alone.
  unsetenv("BASH_COMP_DEBUG_FILE");
  unsetenv("PELKOR_COMPLETION_DESCRIPTIONS");
  unsetenv("CLI_COMPLETION_DESCRIPTIONS");
  return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  const std::vector<std::string> args = splitArguments({reinterpret_cast<const char*>(data), size});
  const Streams& io = streams();
  empty(io.output);
  empty(io.error);

  std::vector<Sent> sent;
  const base::Status status = cli::runCommandLine(
      args, cli::Streams{.out = io.output, .err = io.error},
      [](std::string_view name) {
        const char* value = std::getenv(std::string(name).c_str());
        return std::string(value != nullptr ? value : "");
      },
      [&sent](const cli::SendOptions& options, const std::vector<std::string>& words) -> base::Status {
        sent.push_back({options, words});
        return {};
      });
  const std::string output = readBack(io.output);
  const std::string diagnostics = readBack(io.error);

  // The handler never fails, so the only failures are the command line's own.
  FUZZ_CHECK(status || status.error().kind == base::ErrorKind::kInvalidInput);
  if (!status) FUZZ_CHECK(!status.error().message.empty() && output.empty() && diagnostics.empty());
  FUZZ_CHECK(sent.size() <= 1);
  if (!sent.empty()) {
    FUZZ_CHECK(status);
    FUZZ_CHECK(output.empty() && diagnostics.empty(), output);
  } else if (status) {
    // Help, a script or a completion answer: something was written.
    FUZZ_CHECK(!output.empty());
  }

  const bool request = !args.empty() && (args[0] == "__complete" || args[0] == "__completeNoDesc");
  if (request) {
    FUZZ_CHECK(sent.empty());
    FUZZ_CHECK(static_cast<bool>(status) == (args.size() >= 2));
    if (args.size() >= 2) {
      checkCompletionAnswer(output);
      FUZZ_CHECK(diagnostics.ends_with("\n") &&
                     diagnostics.find("Completion ended with directive: ") != std::string::npos,
                 diagnostics);
    }
  }
  if (!args.empty() && args[0] == "completion") FUZZ_CHECK(sent.empty());

  // Plain words are the message words, exactly, with the flags at their defaults.
  if (const auto words = onlyWords(args)) {
    FUZZ_CHECK(status && sent.size() == 1);
    const Sent& only = sent.front();
    FUZZ_CHECK(only.words == *words);
    FUZZ_CHECK(only.options.title.empty() && only.options.priority == "default" && !only.options.verbose);
  }
  return 0;
}
