#include "base/error.h"

#include <cstring>

#include "base/text.h"

namespace base {

Error systemError(std::string what, int code) {
  // strerror capitalises its first word; error texts here are lower case.
  std::string reason = lowerFirstAscii(std::strerror(code));
  return Error{.kind = ErrorKind::kSystem,
               .message = what.empty() ? std::move(reason) : std::move(what) + ": " + reason};
}

Error withContext(std::string_view prefix, Error cause) {
  cause.message = std::string(prefix) + ": " + cause.message;
  return cause;
}

}  // namespace base
