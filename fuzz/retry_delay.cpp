// The wait after a 429: the first byte picks the attempt, the rest is the
// "Retry-After" value, measured against a fixed clock.
#include "ntfy/retry_delay.h"

#include <algorithm>
#include <cerrno>
#include <chrono>
#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <string_view>

#include "ntfy/http_date.h"
#include "reference.h"

namespace {

using namespace std::chrono;
using namespace std::chrono_literals;

// Friday, 14 March 2025, 12:00:00.25 UTC: a fraction of a second, so that a
// date is measured from the exact time and not from the whole second.
const system_clock::time_point kNow = sys_days{2025y / March / 14} + 12h + 250ms;

// Digits with an optional sign, and nothing else.
bool integerShape(std::string_view text) {
  if (!text.empty() && (text.front() == '+' || text.front() == '-')) text.remove_prefix(1);
  if (text.empty()) return false;
  for (const char c : text) {
    if (c < '0' || c > '9') return false;
  }
  return true;
}

constexpr const char* kShortDays[] = {"Sun", "Mon", "Tue", "Wed", "Thu", "Fri", "Sat"};
constexpr const char* kLongDays[] = {"Sunday",   "Monday", "Tuesday", "Wednesday",
                                     "Thursday", "Friday", "Saturday"};
constexpr const char* kMonths[] = {"Jan", "Feb", "Mar", "Apr", "May", "Jun",
                                   "Jul", "Aug", "Sep", "Oct", "Nov", "Dec"};

// The instant written in each of the three forms, without the day name,
// which the reader takes from its list but does not hold against the date.
struct Written {
  std::string imf, rfc850, asctime, asctimeZeroPadded;
};

Written writeDate(sys_seconds instant) {
  const auto day = floor<days>(instant);
  const year_month_day date{day};
  const hh_mm_ss time{instant - day};
  const int y = static_cast<int>(date.year());
  const unsigned m = static_cast<unsigned>(date.month());
  const unsigned d = static_cast<unsigned>(date.day());
  const int hh = static_cast<int>(time.hours().count());
  const int mm = static_cast<int>(time.minutes().count());
  const int ss = static_cast<int>(time.seconds().count());
  char buffer[4][64];
  std::snprintf(buffer[0], sizeof buffer[0], ", %02u %s %04d %02d:%02d:%02d GMT", d, kMonths[m - 1], y, hh,
                mm, ss);
  std::snprintf(buffer[1], sizeof buffer[1], ", %02u-%s-%02d %02d:%02d:%02d GMT", d, kMonths[m - 1], y % 100,
                hh, mm, ss);
  // asctime's day is two digits or a space and one digit.
  std::snprintf(buffer[2], sizeof buffer[2], " %s %2u %02d:%02d:%02d %04d", kMonths[m - 1], d, hh, mm, ss, y);
  std::snprintf(buffer[3], sizeof buffer[3], " %s %02u %02d:%02d:%02d %04d", kMonths[m - 1], d, hh, mm, ss,
                y);
  return {buffer[0], buffer[1], buffer[2], buffer[3]};
}

bool startsWithOneOf(std::string_view text, const auto& names, std::string_view* rest) {
  for (const std::string_view name : names) {
    if (text.starts_with(name)) {
      *rest = text.substr(name.size());
      return true;
    }
  }
  return false;
}

// An accepted date must be the instant it was read as, written the same way.
void checkDate(std::string_view text, sys_seconds instant) {
  const int y = static_cast<int>(year_month_day{floor<days>(instant)}.year());
  FUZZ_CHECK(y >= 0 && y <= 9999, text);
  const Written written = writeDate(instant);
  std::string_view rest;
  const bool imf = startsWithOneOf(text, kShortDays, &rest) && rest == written.imf;
  const bool asctime = startsWithOneOf(text, kShortDays, &rest) &&
                       (rest == written.asctime || rest == written.asctimeZeroPadded);
  const bool rfc850 = startsWithOneOf(text, kLongDays, &rest) && rest == written.rfc850;
  FUZZ_CHECK(imf || asctime || rfc850, text);
  // The two-digit year lies within 50 years ahead of now and 49 behind.
  if (rfc850 && !imf && !asctime) FUZZ_CHECK(y > 2025 - 50 && y <= 2025 + 50, text);
}

nanoseconds backoff(int attempt) { return attempt == 0 ? 250ms : attempt == 1 ? 500ms : 1000ms; }

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  if (size == 0) return 0;
  const int attempt = data[0] % 3;
  const std::string text(reinterpret_cast<const char*>(data) + 1, size - 1);

  const nanoseconds delay = ntfy::retryDelay(attempt, text, kNow);
  FUZZ_CHECK(delay >= 0ns && delay <= 5s, text);

  if (integerShape(text)) {
    errno = 0;
    char* end = nullptr;
    const long long value = std::strtoll(text.c_str(), &end, 10);
    const bool fits = errno == 0 && end == text.c_str() + text.size();
    if (fits && value >= 0) {
      FUZZ_CHECK(delay == (value >= 5 ? nanoseconds(5s) : nanoseconds(seconds(value))), text);
    } else {
      FUZZ_CHECK(delay == backoff(attempt), text);
    }
    return 0;
  }

  const auto instant = ntfy::parseHttpDate(text, kNow);
  if (!instant) {
    FUZZ_CHECK(delay == backoff(attempt), text);
    return 0;
  }
  checkDate(text, *instant);
  // Far dates are compared in seconds: in nanoseconds they would overflow.
  const seconds ahead = *instant - floor<seconds>(kNow);
  if (ahead > 10s) {
    FUZZ_CHECK(delay == 5s, text);
  } else if (ahead < -10s) {
    FUZZ_CHECK(delay == 0ns, text);
  } else {
    FUZZ_CHECK(delay == std::clamp<nanoseconds>(ahead - 250ms, 0ns, 5s), text);
  }
  return 0;
}
