// The typed outcomes of a failed delivery.  The front end tells them apart by
// type to choose the exit status.
#pragma once

#include <cstdint>
#include <string>
#include <utility>

#include "base/error.h"

namespace ntfy {

class AuthenticationError final : public base::Failure {
 public:
  explicit AuthenticationError(std::int64_t statusCode) : StatusCode(statusCode) {}
  std::string Error() const override;
  const std::int64_t StatusCode;
};

class RateLimitError final : public base::Failure {
 public:
  std::string Error() const override;
};

class RejectionError final : public base::Failure {
 public:
  explicit RejectionError(std::int64_t statusCode) : StatusCode(statusCode) {}
  std::string Error() const override;
  const std::int64_t StatusCode;
};

class ServerError final : public base::Failure {
 public:
  explicit ServerError(std::int64_t statusCode) : StatusCode(statusCode) {}
  std::string Error() const override;
  const std::int64_t StatusCode;
};

// The request never produced an answer.  The text hides the cause (it may
// name hosts or TLS details); the cause stays reachable for tests and callers.
class NetworkError final : public base::Failure {
 public:
  explicit NetworkError(base::Error cause) : cause_(std::move(cause)) {}
  std::string Error() const override;
  base::Error Unwrap() const override { return cause_; }

 private:
  base::Error cause_;
};

}  // namespace ntfy
