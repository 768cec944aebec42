// HTTP-date, the form a "Retry-After" field may take instead of seconds.
#pragma once

#include <chrono>
#include <optional>
#include <string_view>

namespace ntfy {

// Reads the three forms HTTP defines, in this order: IMF-fixdate
// ("Sun, 06 Nov 1994 08:49:37 GMT"), the obsolete RFC 850 form
// ("Sunday, 06-Nov-94 08:49:37 GMT") and asctime ("Sun Nov  6 08:49:37 1994").
// `now` places the RFC 850 form's two-digit year: a year that would lie more
// than 50 years ahead is taken from the century before.  The day name must be
// a real one but need not match the date.
std::optional<std::chrono::sys_seconds> parseHttpDate(std::string_view text,
                                                      std::chrono::system_clock::time_point now);

}  // namespace ntfy
