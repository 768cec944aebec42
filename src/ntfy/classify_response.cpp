/*
 * Turns a status code into an error whose kind depends on the code's range and whose text ends
 * with the number.
 */
#include "ntfy/classify_response.h"

#include <string>

namespace ntfy {

base::Error classifyResponse(std::int64_t statusCode) {
  const std::string status = std::to_string(statusCode);
  if (statusCode == 401 || statusCode == 403) {
    return {.kind = base::ErrorKind::kAuthentication,
            .message = "ntfy authentication failed with status " + status};
  }
  // There is no upper bound, so 600 lands here too.
  if (statusCode >= 500) {
    return {.kind = base::ErrorKind::kServerFailure, .message = "ntfy server failed with status " + status};
  }
  // Success is not recognised: 200 would come out as rejected.
  return {.kind = base::ErrorKind::kRejected,
          .message = "ntfy rejected the notification with status " + status};
}

}  // namespace ntfy
