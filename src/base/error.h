// Errors are values: a failure travels up the call chain as a shared, immutable
// object.  A fixed failure is one value made once and compared by identity; a
// failure caused by a lower layer wraps its cause, which stays reachable for
// the identity test (is) and the type test (as).
#pragma once

#include <expected>
#include <memory>
#include <string>

namespace base {

class Failure {
 public:
  virtual ~Failure() = default;
  // The error's own text, as the user may finally see it.
  virtual std::string Error() const = 0;
  // The cause this error wraps, or null.
  virtual std::shared_ptr<const Failure> Unwrap() const { return nullptr; }
};

// A nullable handle: null means "no error".
using Error = std::shared_ptr<const Failure>;

// A value or the error that prevented it.
template <typename T>
using Result = std::expected<T, Error>;

// A plain error with a fixed text.  Each call makes a new value; keep the
// result in a constant to get a shared value recognised by identity.
Error newError(std::string text);

// An error whose text is "prefix: " followed by the cause's text and which
// keeps the cause reachable.
Error wrap(std::string prefix, Error cause);

// True when target is err itself or any error that err wraps, by identity.
bool is(const Error& err, const Error& target);

// The first error of type T in err's chain, or null.
template <typename T>
const T* as(const Error& err) {
  for (const Failure* current = err.get(); current != nullptr; current = current->Unwrap().get()) {
    if (const T* found = dynamic_cast<const T*>(current)) return found;
  }
  return nullptr;
}

// Shorthand for returning an error from a function whose result is Result<T>.
inline std::unexpected<Error> fail(Error err) { return std::unexpected<Error>(std::move(err)); }

}  // namespace base

namespace base {

// A failure reported by the operating system: "<what>: <strerror text>".
// The errno value stays available for callers that must tell causes apart.
class SystemError final : public Failure {
 public:
  SystemError(std::string what, int code);
  std::string Error() const override;
  int code() const { return code_; }

 private:
  std::string what_;
  int code_;
};

Error newSystemError(std::string what, int code);

}  // namespace base
