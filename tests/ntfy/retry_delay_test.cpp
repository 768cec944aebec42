#include "ntfy/retry_delay.h"

#include <gtest/gtest.h>

#include <string>

#include "support/case_name.h"

namespace {

using namespace std::chrono;
using namespace std::chrono_literals;

// Friday, 14 March 2025, 12:00:00 UTC.
const system_clock::time_point kNow = sys_days{2025y / March / 14} + 12h;

struct DelayCase {
  std::string name;
  int attempt;
  std::string retryAfter;
  nanoseconds expected;
};

class RetryDelayTest : public testing::TestWithParam<DelayCase> {};

TEST_P(RetryDelayTest, Waits) {
  const DelayCase& c = GetParam();
  EXPECT_EQ(ntfy::retryDelay(c.attempt, c.retryAfter, kNow), c.expected)
      << "Retry-After: \"" << c.retryAfter << '"';
}

INSTANTIATE_TEST_SUITE_P(
    Cases, RetryDelayTest,
    testing::Values(
        // No usable value: the backoff doubles from 250 ms.
        DelayCase{"absent_first", 0, "", 250ms}, DelayCase{"absent_second", 1, "", 500ms},
        DelayCase{"absent_late_attempt_capped", 9, "", 5s}, DelayCase{"garbage", 0, "soon", 250ms},
        DelayCase{"fraction", 1, "1.5", 500ms}, DelayCase{"trailing_blank", 0, "3 ", 250ms},
        DelayCase{"negative", 1, "-1", 500ms}, DelayCase{"double_sign", 0, "+-3", 250ms},
        DelayCase{"more_digits_than_int64", 0, "99999999999999999999", 250ms},
        DelayCase{"just_past_int64", 0, "9223372036854775808", 250ms},
        // Seconds, capped at 5 however large.
        DelayCase{"zero", 0, "0", 0s}, DelayCase{"minus_zero", 0, "-0", 0s}, DelayCase{"two", 0, "2", 2s},
        DelayCase{"plus_sign", 1, "+3", 3s}, DelayCase{"five", 0, "5", 5s}, DelayCase{"sixty", 0, "60", 5s},
        DelayCase{"int64_max", 0, "9223372036854775807", 5s},
        // HTTP-dates, measured from kNow; the past waits nothing.
        DelayCase{"imf_fixdate_3s_ahead", 0, "Fri, 14 Mar 2025 12:00:03 GMT", 3s},
        DelayCase{"imf_fixdate_past", 0, "Fri, 14 Mar 2025 11:59:00 GMT", 0s},
        DelayCase{"imf_fixdate_minute_ahead", 0, "Fri, 14 Mar 2025 12:01:00 GMT", 5s},
        DelayCase{"imf_fixdate_far_future", 0, "Fri, 31 Dec 9999 23:59:59 GMT", 5s},
        DelayCase{"imf_fixdate_far_past", 0, "Mon, 01 Jan 0001 00:00:00 GMT", 0s},
        DelayCase{"rfc850", 0, "Friday, 14-Mar-25 12:00:02 GMT", 2s},
        // The two-digit year lies at most 50 years ahead: 75 is 2075, 76 is 1976.
        DelayCase{"rfc850_fifty_years_ahead", 0, "Thursday, 14-Mar-75 12:00:00 GMT", 5s},
        DelayCase{"rfc850_year_from_last_century", 0, "Sunday, 14-Mar-76 12:00:00 GMT", 0s},
        DelayCase{"asctime", 0, "Fri Mar 14 12:00:04 2025", 4s},
        DelayCase{"asctime_two_digit_day", 0, "Fri Mar 14 12:00:01 2025", 1s},
        DelayCase{"asctime_space_padded_day", 0, "Sat Mar  1 12:00:00 2025", 0s},
        // Not HTTP-dates: the backoff.
        DelayCase{"no_such_day", 0, "Mon, 31 Feb 2025 12:00:03 GMT", 250ms},
        DelayCase{"hour_out_of_range", 0, "Fri, 14 Mar 2025 24:00:03 GMT", 250ms},
        // No leap second: read as the next minute it would wait the whole 5 s.
        DelayCase{"second_sixty", 0, "Fri, 14 Mar 2025 12:00:60 GMT", 250ms},
        DelayCase{"other_zone", 0, "Fri, 14 Mar 2025 12:00:03 UTC", 250ms},
        DelayCase{"lower_case_month", 0, "Fri, 14 mar 2025 12:00:03 GMT", 250ms},
        DelayCase{"one_digit_day", 0, "Fri, 4 Mar 2025 12:00:03 GMT", 250ms},
        DelayCase{"unknown_day_name", 0, "Fry, 14 Mar 2025 12:00:03 GMT", 250ms},
        DelayCase{"space_before_comma", 0, "Fri , 14 Mar 2025 12:00:03 GMT", 250ms},
        DelayCase{"trailing_text", 0, "Fri, 14 Mar 2025 12:00:03 GMT+1", 250ms},
        DelayCase{"short_day_in_rfc850", 0, "Fri, 14-Mar-25 12:00:02 GMT", 250ms}),
    testsupport::CaseName());

TEST(RetryDelay, DateIsMeasuredFromTheExactCurrentTime) {
  EXPECT_EQ(ntfy::retryDelay(0, "Fri, 14 Mar 2025 12:00:03 GMT", kNow + 250ms), 2750ms);
  EXPECT_EQ(ntfy::retryDelay(0, "Fri, 14 Mar 2025 12:00:03 GMT", kNow + 3100ms), 0ns);
}

}  // namespace
