// Message input: the text of one notification, from the positional arguments
// or, when there are none, from standard input.
#pragma once

#include <cstddef>
#include <string>
#include <vector>

#include "base/error.h"

namespace message {

// The largest message, in bytes, from either source.
inline constexpr std::size_t kMaxMessageBytes = 4096;

// Reads the message.  `inputFd` is standard input; it is read only when there
// are no arguments and it is not a character device.  Failures are those of
// message/errors.h, or "read standard input: <reason>".
[[nodiscard]] base::Result<std::string> readMessage(const std::vector<std::string>& args, int inputFd,
                                                    bool stdinIsCharDevice);

}  // namespace message
