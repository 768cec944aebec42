// The failures a message can have, shared by message input and the
// notification check so that both say exactly the same.  Each is a mistake
// in the input (base::ErrorKind::kInvalidInput).
#pragma once

#include "base/error.h"

namespace message {

// "message is empty"
[[nodiscard]] base::Error emptyMessage();
// "message exceeds 4096 bytes"
[[nodiscard]] base::Error messageTooLarge();
// "message is not valid UTF-8"
[[nodiscard]] base::Error messageNotUtf8();
// "message arguments and standard input cannot be used together"
[[nodiscard]] base::Error conflictingInput();

}  // namespace message
