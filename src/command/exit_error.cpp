/*
 * Swaps a delivery failure for a fixed text and an exit status, so nothing of err's own message is
 * passed on.
 */
#include "command/exit_error.h"

#include <memory>

#include "ntfy/errors.h"

namespace command {

base::Error newExitError(int code, std::string message) {
  return std::make_shared<exitError>(code, std::move(message));
}

base::Error classifyPublishError(const base::Error& err) {
  if (base::as<ntfy::AuthenticationError>(err)) return newExitError(kExitRefused, "notification authentication failed");
  if (base::as<ntfy::RejectionError>(err)) return newExitError(kExitRefused, "notification rejected by server");
  // Whatever matches neither type above ends here, as status 4.
  return newExitError(kExitDelivery, "notification delivery failed");
}

}  // namespace command
