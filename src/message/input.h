// Message input: the text of one notification, from the positional arguments
// or, when there are none, from standard input, and the checks it must pass.
#pragma once

#include <cstddef>
#include <string>
#include <string_view>
#include <vector>

#include "base/error.h"

namespace message {

// The largest message, in bytes, from either source.
inline constexpr std::size_t kMaxMessageBytes = 4096;

// Standard input is read up to this many bytes: the longest acceptable input
// (4096 bytes and a CR LF) plus one, so anything longer still fails the size test.
inline constexpr std::size_t kReadLimitBytes = 4099;

// The failures a message can have, shared with the notification check so
// that both say exactly the same.  Each is a mistake in the input
// (base::ErrorKind::kInvalidInput).
//
// "message is empty"
[[nodiscard]] base::Error emptyMessage();
// "message exceeds 4096 bytes"
[[nodiscard]] base::Error messageTooLarge();
// "message is not valid UTF-8"
[[nodiscard]] base::Error messageNotUtf8();
// "message arguments and standard input cannot be used together"
[[nodiscard]] base::Error conflictingInput();

// Reads the message.  `inputFd` is standard input; it is read only when there
// are no arguments and it is not a character device.  Failures are the ones
// above, or "read standard input: <reason>".
[[nodiscard]] base::Result<std::string> readMessage(const std::vector<std::string>& args, int inputFd,
                                                    bool stdinIsCharDevice);

}  // namespace message
