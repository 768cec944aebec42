#pragma once

#include <cstdint>

#include "base/error.h"

namespace ntfy {

// The typed error for a status that is neither 2xx nor 429.
base::Error classifyResponse(std::int64_t statusCode);

}  // namespace ntfy
