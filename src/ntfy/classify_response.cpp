#include "ntfy/classify_response.h"

#include <memory>

#include "ntfy/errors.h"

namespace ntfy {

base::Error classifyResponse(std::int64_t statusCode) {
  if (statusCode == 401 || statusCode == 403) return std::make_shared<AuthenticationError>(statusCode);
  if (statusCode >= 500) return std::make_shared<ServerError>(statusCode);
  // Every other 4xx, and any 1xx or 3xx the client hands back.
  return std::make_shared<RejectionError>(statusCode);
}

}  // namespace ntfy
