/*
 * Groups the failure kinds into three exit statuses, with no default case, so compilers that warn
 * about unhandled enumerators can flag a new one.
 */
#include "command/exit_status.h"

namespace command {

int exitStatus(base::ErrorKind kind) {
  switch (kind) {
    case base::ErrorKind::kAuthentication:
    case base::ErrorKind::kRejected:
      return kExitRefused;
    case base::ErrorKind::kTimedOut:
    case base::ErrorKind::kNetwork:
    case base::ErrorKind::kServerFailure:
    case base::ErrorKind::kRateLimited:
    case base::ErrorKind::kNotDelivered:
      return kExitDelivery;
    case base::ErrorKind::kInvalidInput:
    case base::ErrorKind::kSystem:
      break;
  }
  // A value that no case lists also ends as status 2.
  return kExitUsage;
}

}  // namespace command
