#include "ntfy/retry_delay.h"

#include <algorithm>
#include <charconv>
#include <cstdint>
#include <optional>

#include "base/text.h"
#include "ntfy/http_date.h"

namespace ntfy {
namespace {

using namespace std::chrono;

// The whole text as a base-10 signed 64-bit integer with an optional sign.
std::optional<std::int64_t> parseInteger(std::string_view text) {
  bool negative = false;
  if (!text.empty() && (text.front() == '+' || text.front() == '-')) {
    negative = text.front() == '-';
    text.remove_prefix(1);
  }
  // from_chars takes no sign of its own here, so "+-1" and "--1" fail below.
  if (text.empty() || !base::isDigit(text.front())) return std::nullopt;
  std::uint64_t magnitude = 0;
  const auto [end, error] = std::from_chars(text.data(), text.data() + text.size(), magnitude);
  if (error != std::errc() || end != text.data() + text.size()) return std::nullopt;
  constexpr auto kMax = static_cast<std::uint64_t>(INT64_MAX);
  if (negative) {
    if (magnitude > kMax + 1) return std::nullopt;
    return magnitude == kMax + 1 ? INT64_MIN : -static_cast<std::int64_t>(magnitude);
  }
  if (magnitude > kMax) return std::nullopt;
  return static_cast<std::int64_t>(magnitude);
}

nanoseconds backoff(int attempt) {
  // 250 ms, 500 ms, 1 s, ...; from the sixth doubling on the cap decides anyway.
  if (attempt <= 0) return milliseconds(250);
  if (attempt >= 5) return kMaxRetryDelay;
  return milliseconds(250) * (std::int64_t{1} << attempt);
}

// `instant - now`, clamped to [0, kMaxRetryDelay] without overflowing for
// dates centuries away.
nanoseconds untilInstant(sys_seconds instant, system_clock::time_point now) {
  const auto nowSeconds = floor<seconds>(now);
  const std::int64_t wholeSeconds = (instant - nowSeconds).count();
  if (wholeSeconds < 0) return nanoseconds::zero();
  if (wholeSeconds > duration_cast<seconds>(kMaxRetryDelay).count()) return kMaxRetryDelay;
  const nanoseconds wait = seconds(wholeSeconds) - duration_cast<nanoseconds>(now - nowSeconds);
  return std::clamp(wait, nanoseconds::zero(), kMaxRetryDelay);
}

}  // namespace

nanoseconds retryDelay(int attempt, std::string_view retryAfter, system_clock::time_point now) {
  if (const auto delaySeconds = parseInteger(retryAfter); delaySeconds && *delaySeconds >= 0) {
    // Compare in seconds: converting a huge value to nanoseconds would overflow.
    if (*delaySeconds >= duration_cast<seconds>(kMaxRetryDelay).count()) return kMaxRetryDelay;
    return seconds(*delaySeconds);
  }
  if (const auto instant = parseHttpDate(retryAfter, now)) return untilInstant(*instant, now);
  return std::min(backoff(attempt), kMaxRetryDelay);
}

}  // namespace ntfy
