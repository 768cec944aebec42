// The wait between two attempts when the server says its rate limit is
// exceeded: as long as it asks, or a growing pause, and bounded either way.
#pragma once

#include <chrono>
#include <string_view>

namespace ntfy {

// The longest wait between two attempts, whatever the server asks for.
inline constexpr std::chrono::nanoseconds kMaxRetryDelay = std::chrono::seconds(5);

// How long to wait after attempt `attempt` (0-based) was answered with 429.
// `retryAfter` is that answer's "Retry-After" value (empty when absent): whole
// seconds, or an HTTP-date measured against `now`.  Without a usable value
// the wait doubles from 250 ms.  Never more than kMaxRetryDelay, never negative.
std::chrono::nanoseconds retryDelay(int attempt, std::string_view retryAfter,
                                    std::chrono::system_clock::time_point now);

}  // namespace ntfy
