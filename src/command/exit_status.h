// The process's exit status, decided by the kind of failure alone.
#pragma once

#include "base/error.h"

namespace command {

inline constexpr int kExitOk = 0;
inline constexpr int kExitDebugFile = 1;  // a completion request could not write its debug file
inline constexpr int kExitUsage = 2;      // usage, input, configuration or host name
inline constexpr int kExitRefused = 3;    // the server refused the notification
inline constexpr int kExitDelivery = 4;   // delivery failed otherwise

// 3 for the server's refusals, 4 for every other way a delivery fails, 2 for
// everything that stops a run before delivery.
int exitStatus(base::ErrorKind kind);

}  // namespace command
