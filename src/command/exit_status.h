// The process's exit status, decided by the kind of failure alone.
#pragma once

#include <array>

#include "base/error.h"

namespace command {

inline constexpr int kExitOk = 0;
inline constexpr int kExitDebugFile = 1;  // a completion request could not write its debug file
inline constexpr int kExitUsage = 2;      // usage, input, configuration or host name
inline constexpr int kExitRefused = 3;    // the server refused the notification
inline constexpr int kExitDelivery = 4;   // delivery failed otherwise

// Every status a run may end with.  The man page and the README explain each;
// a test holds both to this list.
inline constexpr std::array<int, 5> kExitStatuses = {kExitOk, kExitUsage, kExitRefused, kExitDelivery,
                                                     kExitDebugFile};

// 3 for the server's refusals, 4 for every other way a delivery fails, 2 for
// everything that stops a run before delivery.
int exitStatus(base::ErrorKind kind);

}  // namespace command
