/*
 * Turns the text of an HTTP date into an instant in UTC. parseHttpDate tries one parser per form,
 * and each starts a new Reader on the whole text, so a failed attempt leaves nothing behind for
 * the next. A parser reads strictly from left to right, collects the numbers in a Fields and hands
 * it to toInstant, which alone checks their ranges. Text that fits no form, or goes on after the
 * date, gives no value.
 */
#include "ntfy/http_date.h"

#include <array>

#include "base/text.h"

namespace ntfy {
namespace {

using namespace std::chrono;

constexpr std::array<std::string_view, 7> kShortDays = {"Mon", "Tue", "Wed", "Thu", "Fri", "Sat", "Sun"};
constexpr std::array<std::string_view, 7> kLongDays = {"Monday", "Tuesday",  "Wednesday", "Thursday",
                                                       "Friday", "Saturday", "Sunday"};
constexpr std::array<std::string_view, 12> kMonths = {"Jan", "Feb", "Mar", "Apr", "May", "Jun",
                                                      "Jul", "Aug", "Sep", "Oct", "Nov", "Dec"};

// Consumes the text from the front; every step fails without side effects
// that matter, since a failed parse throws the reader away.
class Reader {
 public:
  explicit Reader(std::string_view text) : rest_(text) {}

  bool literal(std::string_view expected) {
    if (!rest_.starts_with(expected)) return false;
    rest_.remove_prefix(expected.size());
    return true;
  }

  // Exactly `count` decimal digits.
  std::optional<int> digits(int count) {
    if (rest_.size() < static_cast<std::size_t>(count)) return std::nullopt;
    int value = 0;
    for (int i = 0; i < count; ++i) {
      const char c = rest_[i];
      if (!base::isDigit(c)) return std::nullopt;
      value = value * 10 + (c - '0');
    }
    // Reached only when all the digits were read, so a failure consumes nothing. The callers ask
    // for four digits at most, which an int holds easily.
    rest_.remove_prefix(count);
    return value;
  }

  // The index of the name that the text starts with, matched case-sensitively.
  template <std::size_t N>
  std::optional<unsigned> oneOf(const std::array<std::string_view, N>& names) {
    for (unsigned i = 0; i < N; ++i) {
      // A miss leaves the text whole for the next name. Index 0 is a real answer ("Mon", "Jan"),
      // so callers must test the optional and not the number in it.
      if (literal(names[i])) return i;
    }
    return std::nullopt;
  }

  bool done() const { return rest_.empty(); }

 private:
  std::string_view rest_;
};

// Month and day start at 0, which no calendar date has, so toInstant refuses a Fields whose date
// was never filled in.
struct Fields {
  int year = 0;
  unsigned month = 0;  // 1-12
  unsigned day = 0;
  int hour = 0, minute = 0, second = 0;
};

// "HH:MM:SS"
bool readTimeOfDay(Reader& reader, Fields& fields) {
  const auto hour = reader.digits(2);
  if (!hour || !reader.literal(":")) return false;
  const auto minute = reader.digits(2);
  if (!minute || !reader.literal(":")) return false;
  const auto second = reader.digits(2);
  if (!second) return false;
  fields.hour = *hour;
  fields.minute = *minute;
  fields.second = *second;
  return true;
}

bool readMonth(Reader& reader, Fields& fields) {
  const auto month = reader.oneOf(kMonths);
  if (!month) return false;
  // The table counts from 0 and the calendar from 1: "Nov" is index 10 and becomes month 11.
  fields.month = *month + 1;
  return true;
}

std::optional<sys_seconds> toInstant(const Fields& fields) {
  // Leap seconds (60) are not accepted: nothing here needs them.
  if (fields.hour > 23 || fields.minute > 59 || fields.second > 59) return std::nullopt;
  const year_month_day date{year{fields.year}, month{fields.month}, day{fields.day}};
  // Two digits can spell day 00 or 31 February. This must come before the conversion to sys_days,
  // which would carry 30 February over into March.
  if (!date.ok()) return std::nullopt;
  return sys_days{date} + hours{fields.hour} + minutes{fields.minute} + seconds{fields.second};
}

// "Sun, 06 Nov 1994 08:49:37 GMT"
std::optional<sys_seconds> parseImfFixdate(std::string_view text) {
  Reader reader(text);
  Fields fields;
  // "Sunday, 06-Nov-94" gets past the short name "Sun" but fails here on the missing ", ", which
  // leaves it to parseRfc850.
  if (!reader.oneOf(kShortDays) || !reader.literal(", ")) return std::nullopt;
  const auto dayOfMonth = reader.digits(2);
  if (!dayOfMonth || !reader.literal(" ") || !readMonth(reader, fields) || !reader.literal(" "))
    return std::nullopt;
  const auto fullYear = reader.digits(4);
  if (!fullYear || !reader.literal(" ") || !readTimeOfDay(reader, fields)) return std::nullopt;
  if (!reader.literal(" GMT") || !reader.done()) return std::nullopt;
  fields.day = static_cast<unsigned>(*dayOfMonth);
  fields.year = *fullYear;
  return toInstant(fields);
}

// The year within 50 years ahead of `currentYear` and 49 behind it that ends
// in `twoDigits`.
int widenYear(int twoDigits, int currentYear) {
  // Starts in the current century, then moves by one century if needed. In 2025, 94 gives 2094,
  // which is past 2075 and becomes 1994. In 2080, 10 gives 2010, which is not after 2030 and
  // becomes 2110.
  int candidate = currentYear / 100 * 100 + twoDigits;
  if (candidate > currentYear + 50) candidate -= 100;
  if (candidate <= currentYear - 50) candidate += 100;
  return candidate;
}

// "Sunday, 06-Nov-94 08:49:37 GMT"
std::optional<sys_seconds> parseRfc850(std::string_view text, system_clock::time_point now) {
  Reader reader(text);
  Fields fields;
  if (!reader.oneOf(kLongDays) || !reader.literal(", ")) return std::nullopt;
  const auto dayOfMonth = reader.digits(2);
  if (!dayOfMonth || !reader.literal("-") || !readMonth(reader, fields) || !reader.literal("-"))
    return std::nullopt;
  const auto shortYear = reader.digits(2);
  if (!shortYear || !reader.literal(" ") || !readTimeOfDay(reader, fields)) return std::nullopt;
  if (!reader.literal(" GMT") || !reader.done()) return std::nullopt;
  fields.day = static_cast<unsigned>(*dayOfMonth);
  // The year is taken in UTC, like the date itself; floor cuts the clock's time down to the whole
  // day that year_month_day needs.
  const int currentYear = static_cast<int>(year_month_day{floor<days>(now)}.year());
  fields.year = widenYear(*shortYear, currentYear);
  return toInstant(fields);
}

// "Sun Nov  6 08:49:37 1994"; the day is two digits or a space and one digit.
std::optional<sys_seconds> parseAsctime(std::string_view text) {
  Reader reader(text);
  Fields fields;
  if (!reader.oneOf(kShortDays) || !reader.literal(" ") || !readMonth(reader, fields) ||
      !reader.literal(" ")) {
    return std::nullopt;
  }
  // The space after the month is already read. A second one means a padded day, as in "Nov  6",
  // with one digit left; "Nov 16" has none, and literal then consumes nothing before the two
  // digits are read.
  const auto dayOfMonth = reader.literal(" ") ? reader.digits(1) : reader.digits(2);
  if (!dayOfMonth || !reader.literal(" ") || !readTimeOfDay(reader, fields) || !reader.literal(" ")) {
    return std::nullopt;
  }
  const auto fullYear = reader.digits(4);
  if (!fullYear || !reader.done()) return std::nullopt;
  fields.day = static_cast<unsigned>(*dayOfMonth);
  fields.year = *fullYear;
  // This form names no zone; its time is read as UTC like the others.
  return toInstant(fields);
}

}  // namespace

std::optional<sys_seconds> parseHttpDate(std::string_view text, system_clock::time_point now) {
  if (auto instant = parseImfFixdate(text)) return instant;
  if (auto instant = parseRfc850(text, now)) return instant;
  return parseAsctime(text);
}

}  // namespace ntfy
