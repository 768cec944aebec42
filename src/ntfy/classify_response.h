// What an ntfy server's answer means for the run: which kind of refusal or
// failure its status code stands for, and so which exit status the run ends with.
#pragma once

#include <cstdint>

#include "base/error.h"

namespace ntfy {

// The failure an answer's status stands for, when it is neither 2xx nor 429:
// 401 and 403 refuse the token, 5xx is the server's own failure, anything else
// (other 4xx, a 1xx or 3xx handed back) refuses the notification.
[[nodiscard]] base::Error classifyResponse(std::int64_t statusCode);

}  // namespace ntfy
