// The failures a message can have, shared by message input and the
// notification check so that both say exactly the same.
#pragma once

#include "base/error.h"

namespace message {

[[nodiscard]] base::Error emptyMessage();     // "message is empty"
[[nodiscard]] base::Error messageTooLarge();  // "message exceeds 4096 bytes"
[[nodiscard]] base::Error messageNotUtf8();   // "message is not valid UTF-8"
[[nodiscard]] base::Error
conflictingInput();  // "message arguments and standard input cannot be used together"

}  // namespace message
