#include "base/error.h"

#include <utility>

namespace base {
namespace {

class TextError final : public Failure {
 public:
  explicit TextError(std::string text) : text_(std::move(text)) {}
  std::string Error() const override { return text_; }

 private:
  std::string text_;
};

class WrappedError final : public Failure {
 public:
  WrappedError(std::string prefix, base::Error cause) : prefix_(std::move(prefix)), cause_(std::move(cause)) {}
  std::string Error() const override { return prefix_ + ": " + (cause_ ? cause_->Error() : std::string()); }
  base::Error Unwrap() const override { return cause_; }

 private:
  std::string prefix_;
  base::Error cause_;
};

}  // namespace

Error newError(std::string text) { return std::make_shared<TextError>(std::move(text)); }

Error wrap(std::string prefix, Error cause) {
  return std::make_shared<WrappedError>(std::move(prefix), std::move(cause));
}

bool is(const Error& err, const Error& target) {
  if (!target) return !err;
  for (Error current = err; current; current = current->Unwrap()) {
    if (current == target) return true;
  }
  return false;
}

}  // namespace base

#include <cstring>

#include "base/text.h"

namespace base {

SystemError::SystemError(std::string what, int code) : what_(std::move(what)), code_(code) {}

std::string SystemError::Error() const {
  // strerror capitalises its first word; error texts here are lower case.
  const std::string reason = lowerFirstASCII(std::strerror(code_));
  return what_.empty() ? reason : what_ + ": " + reason;
}

Error newSystemError(std::string what, int code) { return std::make_shared<SystemError>(std::move(what), code); }

}  // namespace base
