/*
 * Builds the fixed errors for unusable message input, all of one kind, so callers can tell them
 * apart only by their text.
 */
#include "message/errors.h"

namespace message {

base::Error emptyMessage() {
  return base::Error{.kind = base::ErrorKind::kInvalidInput, .message = "message is empty"};
}

base::Error messageTooLarge() {
  // The limit is spelled out here, so this text must change together with kMaxMessageBytes.
  return base::Error{.kind = base::ErrorKind::kInvalidInput, .message = "message exceeds 4096 bytes"};
}

base::Error messageNotUtf8() {
  return base::Error{.kind = base::ErrorKind::kInvalidInput, .message = "message is not valid UTF-8"};
}

base::Error conflictingInput() {
  return base::Error{.kind = base::ErrorKind::kInvalidInput,
                     .message = "message arguments and standard input cannot be used together"};
}

}  // namespace message
