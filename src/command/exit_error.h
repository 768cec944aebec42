// Failures that carry the process's exit status, and the mapping of delivery
// failures onto them.
#pragma once

#include <string>

#include "base/error.h"

namespace command {

inline constexpr int kExitOK = 0;
inline constexpr int kExitUsage = 2;     // usage, input, configuration or host name
inline constexpr int kExitRefused = 3;   // the server refused the notification
inline constexpr int kExitDelivery = 4;  // delivery failed otherwise

// An error with the exit status to end with.  It wraps nothing: when made
// from another error only that error's text is kept, so a lower layer's
// details (a status code, a system error) never reach the user by accident.
class exitError final : public base::Failure {
 public:
  exitError(int code, std::string message) : code(code), message(std::move(message)) {}
  std::string Error() const override { return message; }

  const int code;
  const std::string message;
};

base::Error newExitError(int code, std::string message);

// Status 3 for an authentication failure or a rejection, 4 for anything else.
base::Error classifyPublishError(const base::Error& err);

}  // namespace command
