// Message input.  The first byte chooses the source; the rest is either what
// is piped into standard input (a real pipe) or the message words, split on
// NUL bytes as the kernel splits the argument vector.  Every outcome is held
// against the rules worked out here from scratch.
#include <fcntl.h>
#include <unistd.h>

#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "base/error.h"
#include "message/input.h"
#include "reference.h"

namespace {

// The result the rules call for: the message, or the shared failure.
base::Result<std::string> expectedOutcome(std::string_view text) {
  if (text.size() > 4096) return base::fail(message::messageTooLarge());
  if (!testsupport::wellFormedUtf8(text)) return base::fail(message::messageNotUtf8());
  if (testsupport::blank(text)) return base::fail(message::emptyMessage());
  return std::string(text);
}

void checkSame(const base::Result<std::string>& got, const base::Result<std::string>& want) {
  if (want) {
    FUZZ_CHECK(got.has_value(), got ? "" : got.error().message);
    FUZZ_CHECK(*got == *want);
    FUZZ_CHECK(testsupport::acceptableMessage(*got));
  } else {
    FUZZ_CHECK(!got.has_value());
    FUZZ_CHECK(got.error() == want.error(), got.error().message);
  }
}

// More than the read limit, so that a read past it would show, but never so
// much that writing into the pipe up front could block.
constexpr std::size_t kPipedAtMost = 16384;

void fromStandardInput(std::string_view input) {
  int ends[2];
  if (pipe2(ends, O_CLOEXEC) != 0) testsupport::fail("pipe2");
  const std::string_view piped = input.substr(0, kPipedAtMost);
  std::size_t written = 0;
  while (written < piped.size()) {
    const ssize_t count = write(ends[1], piped.data() + written, piped.size() - written);
    if (count <= 0) testsupport::fail("write to pipe");
    written += static_cast<std::size_t>(count);
  }
  close(ends[1]);

  const auto got = message::readMessage({}, ends[0], false);
  close(ends[0]);

  // At most 4099 bytes are read, then one CR LF or LF comes off the end.
  std::string_view text = piped.substr(0, 4099);
  if (text.ends_with("\r\n")) {
    text.remove_suffix(2);
  } else if (text.ends_with('\n')) {
    text.remove_suffix(1);
  }
  checkSame(got, expectedOutcome(text));
}

void fromArguments(std::string_view input, bool stdinIsCharDevice) {
  // Always at least one word, so that a single empty word can be tried.
  std::vector<std::string> args;
  for (std::size_t start = 0;;) {
    const std::size_t end = input.find('\0', start);
    args.emplace_back(input.substr(start, end - start));
    if (end == std::string_view::npos) break;
    start = end + 1;
  }
  std::string joined;
  for (std::size_t i = 0; i < args.size(); ++i) joined += (i > 0 ? " " : "") + args[i];

  // An invalid descriptor: standard input must not be touched on this path.
  const auto got = message::readMessage(args, -1, stdinIsCharDevice);

  if (!stdinIsCharDevice) {
    checkSame(got, base::fail(message::conflictingInput()));
  } else {
    checkSame(got, expectedOutcome(joined));
  }
  // No words from a terminal: nothing to send, and nothing is read.
  checkSame(message::readMessage({}, -1, true), base::fail(message::emptyMessage()));
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  if (size == 0) return 0;
  const std::string_view rest(reinterpret_cast<const char*>(data) + 1, size - 1);
  switch (data[0] % 3) {
    case 0:
      fromStandardInput(rest);
      break;
    case 1:
      fromArguments(rest, true);
      break;
    default:
      fromArguments(rest, false);
      break;
  }
  return 0;
}
