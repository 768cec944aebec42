// The command line, completion requests included, through the front end with
// the real root command.  The input is the argument list, split on NUL bytes.
// The dependencies are fakes: settings come from memory and the delivery
// only records, so nothing is ever sent.
#include <fcntl.h>
#include <sys/mman.h>
#include <unistd.h>

#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "command/front_end.h"
#include "config/endpoint.h"
#include "ntfy/notification.h"
#include "reference.h"

namespace {

config::Settings fixedSettings() {
  auto endpoint = config::validateEndpoint("https://ntfy.invalid", "alerts");
  if (!endpoint) testsupport::fail("fixed endpoint refused");
  config::Settings settings;
  settings.endpoint = *endpoint;
  settings.token = "tk_fuzz";
  return settings;
}

struct Streams {
  int input = open("/dev/null", O_RDONLY | O_CLOEXEC);
  int output = memfd_create("stdout", MFD_CLOEXEC);
  int error = open("/dev/null", O_WRONLY | O_CLOEXEC);
};

const Streams& streams() {
  static const Streams opened = [] {
    Streams s;
    if (s.input < 0 || s.output < 0 || s.error < 0) testsupport::fail("open the standard streams");
    return s;
  }();
  return opened;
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

std::string joinWords(const std::vector<std::string>& words) {
  std::string joined;
  for (std::size_t i = 0; i < words.size(); ++i) joined += (i > 0 ? " " : "") + words[i];
  return joined;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  const std::vector<std::string> args = splitArguments({reinterpret_cast<const char*>(data), size});
  const Streams& io = streams();
  if (ftruncate(io.output, 0) != 0 || lseek(io.output, 0, SEEK_SET) != 0) testsupport::fail("empty stdout");

  static const config::Settings settings = fixedSettings();
  std::vector<ntfy::Notification> published;
  // An empty environment: a debug file would be written on every request
  // (and a failing one ends the process), the description switches are the
  // fuzzer's to leave alone, and a send's trace would fill standard error
  // that the checks read.
  const command::Dependencies dependencies{
      .environment = [](std::string_view) { return std::string(); },
      .loadSettings = [](const base::Trace&) { return base::Result<config::Settings>(settings); },
      .hostname = [] { return base::Result<std::string>("nas"); },
      .deliver =
          [&published](base::Deadline, const config::Settings&, const ntfy::Notification& notification,
                       const base::Trace&) {
            published.push_back(notification);
            return base::Status();
          },
  };
  const command::StandardStreams standard{
      .input = io.input, .output = io.output, .error = io.error, .inputIsCharDevice = true};
  const int status = command::run(args, standard, dependencies);
  const std::string output = readBack(io.output);

  // Parse errors and refused input are usage failures; the delivery never fails.
  FUZZ_CHECK(status == 0 || status == 2);
  FUZZ_CHECK(published.size() <= 1);
  if (!published.empty()) {
    const ntfy::Notification& sent = published.front();
    FUZZ_CHECK(status == 0);
    FUZZ_CHECK(testsupport::acceptableMessage(sent.message), sent.message);
    FUZZ_CHECK(ntfy::isPriorityName(sent.priority), sent.priority);
    FUZZ_CHECK(sent.title == "nas" || sent.title.starts_with("nas: "), sent.title);
    FUZZ_CHECK(output.empty() || output == "notification sent\n", output);
  } else if (status == 0) {
    // Help, a script or a completion answer: something was written.
    FUZZ_CHECK(!output.empty());
  }

  const bool request = !args.empty() && (args[0] == "__complete" || args[0] == "__completeNoDesc");
  if (request) {
    FUZZ_CHECK(published.empty());
    FUZZ_CHECK(status == (args.size() >= 2 ? 0 : 2));
    if (args.size() >= 2) checkCompletionAnswer(output);
  }
  if (!args.empty() && args[0] == "completion") FUZZ_CHECK(published.empty());

  // Plain words are the message, exactly, with the flags at their defaults.
  if (const auto words = onlyWords(args)) {
    const std::string message = joinWords(*words);
    if (!words->empty() && testsupport::acceptableMessage(message)) {
      FUZZ_CHECK(status == 0 && published.size() == 1, message);
      const ntfy::Notification& sent = published.front();
      FUZZ_CHECK(sent.message == message && sent.title == "nas" && sent.priority == "default", message);
      FUZZ_CHECK(output.empty(), output);
    } else {
      FUZZ_CHECK(status == 2 && published.empty(), message);
    }
  }
  return 0;
}
