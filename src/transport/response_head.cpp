#include "transport/response_head.h"

#include "base/text.h"

namespace transport {
namespace {

// The optional white space around a header field's value.
constexpr std::string_view kFieldSpace = " \t";

}  // namespace

std::string_view withoutLineEnding(std::string_view text) {
  while (!text.empty() && (text.back() == '\n' || text.back() == '\r')) text.remove_suffix(1);
  return text;
}

void ResponseHead::readLine(std::string_view line) {
  if (line.starts_with("HTTP/")) {
    start(line);
  } else if (line.empty()) {
    ended_ = true;
  } else if (!ended_) {
    field(line);
  }
}

bool ResponseHead::isRedirect() const { return ended_ && status_ >= 300 && status_ <= 399 && hasLocation_; }

void ResponseHead::start(std::string_view statusLine) {
  *this = ResponseHead();
  // "HTTP/1.1 429 Too Many Requests" or "HTTP/2 429"
  const auto space = statusLine.find(' ');
  if (space == std::string_view::npos) return;
  for (const char c : statusLine.substr(space + 1, 3)) {
    if (!base::isDigit(c)) return;
    status_ = status_ * 10 + (c - '0');
  }
}

void ResponseHead::field(std::string_view line) {
  const auto colon = line.find(':');
  if (colon == std::string_view::npos) return;
  const auto name = line.substr(0, colon);
  const auto value = base::trim(line.substr(colon + 1), kFieldSpace);
  // curl follows a 3xx only when its Location is not empty.
  if (base::equalsIgnoringAsciiCase(name, "Location") && !value.empty()) hasLocation_ = true;
  if (base::equalsIgnoringAsciiCase(name, "Retry-After") && !retryAfterSeen_) {
    retryAfterSeen_ = true;
    retryAfter_ = value;
  }
}

}  // namespace transport
