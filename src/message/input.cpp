#include "message/input.h"

#include <poll.h>
#include <unistd.h>

#include <cerrno>

#include "base/text.h"

namespace message {
namespace {

std::string joinArguments(const std::vector<std::string>& args) {
  std::string joined;
  for (std::size_t i = 0; i < args.size(); ++i) {
    if (i > 0) joined += ' ';
    joined += args[i];
  }
  return joined;
}

// True once the descriptor has input, an end or an error to report; errno
// is left set when the wait itself fails.
bool waitReadable(int fd) {
  pollfd ready{.fd = fd, .events = POLLIN, .revents = 0};
  for (;;) {
    if (::poll(&ready, 1, -1) >= 0) return true;
    if (errno != EINTR) return false;
  }
}

// Reads until end of input or the read limit, never further: the rest of a
// long pipe stays unread so the writer's size cannot make us wait or grow.
base::Result<std::string> readLimited(int fd) {
  std::string buffer(kReadLimitBytes, '\0');
  std::size_t filled = 0;
  while (filled < buffer.size()) {
    const ssize_t count = ::read(fd, buffer.data() + filled, buffer.size() - filled);
    if (count == 0) break;
    if (count < 0) {
      if (errno == EINTR) continue;
      // A parent may have left the descriptor non-blocking: wait for the
      // writer as a blocking read would, for as long as it takes.
      if ((errno == EAGAIN || errno == EWOULDBLOCK) && waitReadable(fd)) continue;
      return base::fail(base::withContext("read standard input", base::systemError("", errno)));
    }
    filled += static_cast<std::size_t>(count);
  }
  buffer.resize(filled);
  return buffer;
}

}  // namespace

base::Error emptyMessage() {
  return base::Error{.kind = base::ErrorKind::kInvalidInput, .message = "message is empty"};
}

base::Error messageTooLarge() {
  return base::Error{.kind = base::ErrorKind::kInvalidInput, .message = "message exceeds 4096 bytes"};
}

base::Error messageNotUtf8() {
  return base::Error{.kind = base::ErrorKind::kInvalidInput, .message = "message is not valid UTF-8"};
}

base::Error conflictingInput() {
  return base::Error{.kind = base::ErrorKind::kInvalidInput,
                     .message = "message arguments and standard input cannot be used together"};
}

namespace {

// Drops one trailing CR LF or LF; a lone trailing CR stays.
std::string_view removeLineEnding(std::string_view text) {
  if (text.ends_with("\r\n")) return text.substr(0, text.size() - 2);
  if (text.ends_with('\n')) return text.substr(0, text.size() - 1);
  return text;
}

// Size, then UTF-8, then blankness; the first failure wins.
base::Result<std::string> validate(std::string_view text) {
  if (text.size() > kMaxMessageBytes) return base::fail(messageTooLarge());
  if (!base::validUtf8(text)) return base::fail(messageNotUtf8());
  if (base::isBlank(text)) return base::fail(emptyMessage());
  return std::string(text);
}

}  // namespace

base::Result<std::string> readMessage(const std::vector<std::string>& args, int inputFd,
                                      bool stdinIsCharDevice) {
  if (!args.empty()) {
    if (!stdinIsCharDevice) return base::fail(conflictingInput());
    return validate(joinArguments(args));
  }
  // A terminal is never waited on.
  if (stdinIsCharDevice) return base::fail(emptyMessage());
  const std::string input = TRY(readLimited(inputFd));
  return validate(removeLineEnding(input));
}

}  // namespace message
