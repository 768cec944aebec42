#pragma once

#include <chrono>

#include "base/context.h"
#include "base/error.h"

namespace ntfy {

// Waits `duration` (none when it is zero or less); returns null after the full
// wait, or the context's error as soon as the context ends.
base::Error sleepContext(const base::Context& context, std::chrono::nanoseconds duration);

}  // namespace ntfy
