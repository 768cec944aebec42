#include "message/input.h"

namespace message {

// Made once: callers here and in the notification check compare them by identity.
const base::Error ErrEmpty = base::newError("message is empty");
const base::Error ErrTooLarge = base::newError("message exceeds 4096 bytes");
const base::Error ErrInvalidUTF8 = base::newError("message is not valid UTF-8");
const base::Error ErrConflictingInput =
    base::newError("message arguments and standard input cannot be used together");

}  // namespace message
