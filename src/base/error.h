// Failures are plain values: what kind of failure it was and the text a user
// may finally read.
// A fallible function returns Result<T> (or Status when there is no value)
// and the caller decides; only the front end prints.
#pragma once

#include <expected>
#include <string>
#include <utility>

namespace base {

// As much as any caller needs to tell failures apart.  The front end turns
// the kind into the exit status (command/exit_status.h).
enum class ErrorKind {
  kInvalidInput,    // the command line, the message, the settings or the host name
  kSystem,          // an operating-system call failed; the text gives its reason
  kTimedOut,        // the deadline passed, or a request ran out of its own time
  kNetwork,         // a request got no answer
  kAuthentication,  // the server refused the token (401, 403)
  kRejected,        // the server refused the notification otherwise
  kServerFailure,   // the server failed (5xx)
  kRateLimited,     // still "too many requests" after the last attempt
  kNotDelivered,    // a delivery failed in any other way
};

struct Error {
  ErrorKind kind = ErrorKind::kInvalidInput;
  std::string message;

  bool operator==(const Error&) const = default;
};

template <typename T>
using Result = std::expected<T, Error>;
using Status = std::expected<void, Error>;

inline std::unexpected<Error> fail(Error error) { return std::unexpected<Error>(std::move(error)); }
inline std::unexpected<Error> fail(ErrorKind kind, std::string message) {
  return fail(Error{.kind = kind, .message = std::move(message)});
}

// "<what>: <the system's reason>", the reason in lower case like every other
// error text; just the reason when `what` is empty.
[[nodiscard]] Error systemError(std::string what, int code);

// The same failure, its text prefixed with "<prefix>: ".
[[nodiscard]] Error withContext(std::string_view prefix, Error cause);

}  // namespace base

// Evaluates a Result or Status; on failure returns its error from the
// enclosing function, otherwise gives the value.  A GNU statement expression,
// as in SerenityOS's TRY: g++ and clang both have it.
#define TRY(expression)                                                \
  ({                                                                   \
    auto&& tryResult = (expression);                                   \
    if (!tryResult) return ::base::fail(std::move(tryResult).error()); \
    std::move(tryResult).value();                                      \
  })
