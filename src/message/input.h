// Message input: the text of one notification, from the positional arguments
// or, when there are none, from standard input.
#pragma once

#include <string>
#include <vector>

#include "base/error.h"

namespace message {

// The largest message, in bytes, from either source.
inline constexpr std::size_t kMaxMessageBytes = 4096;

// Shared values, made once and recognised by identity.
extern const base::Error ErrEmpty;        // "message is empty"
extern const base::Error ErrTooLarge;     // "message exceeds 4096 bytes"
extern const base::Error ErrInvalidUTF8;  // "message is not valid UTF-8"
// "message arguments and standard input cannot be used together"
extern const base::Error ErrConflictingInput;

// Reads the message.  `inputFd` is standard input; it is read only when there
// are no arguments and it is not a character device.
base::Result<std::string> Read(const std::vector<std::string>& args, int inputFd, bool stdinIsCharDevice);

}  // namespace message
