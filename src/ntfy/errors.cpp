/*
 * Words each kind of failed delivery as one short line, adding the status number where the type
 * keeps one; a network failure's text leaves out its cause, which Unwrap still returns.
 */
#include "ntfy/errors.h"

namespace ntfy {

std::string AuthenticationError::Error() const {
  return "ntfy authentication failed with status " + std::to_string(StatusCode);
}

std::string RateLimitError::Error() const { return "ntfy rate limit exceeded"; }

std::string RejectionError::Error() const {
  return "ntfy rejected the notification with status " + std::to_string(StatusCode);
}

std::string ServerError::Error() const {
  return "ntfy server failed with status " + std::to_string(StatusCode);
}

std::string NetworkError::Error() const { return "ntfy network request failed"; }

}  // namespace ntfy
