// The head of an HTTPS answer as libcurl hands it over, one line at a time.
// libcurl reports the header block of every response, redirects and 1xx
// included; only the last one counts.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>

namespace transport {

// `text` without the line ending libcurl leaves on it ("\r\n", "\n").
[[nodiscard]] std::string_view withoutLineEnding(std::string_view text);

class ResponseHead {
 public:
  // One line of a head, its line ending removed: a status line starts a new
  // head, an empty line ends it, fields after that are trailers and ignored.
  void readLine(std::string_view line);

  // Of the answer whose head is being read; 0 when its status line was unreadable.
  [[nodiscard]] std::int64_t status() const { return status_; }
  // The first Retry-After value, empty when there is none.
  [[nodiscard]] const std::string& retryAfter() const { return retryAfter_; }
  [[nodiscard]] std::string takeRetryAfter() { return std::move(retryAfter_); }
  [[nodiscard]] bool ended() const { return ended_; }
  // A complete 3xx head with a Location: curl follows it when it may.
  [[nodiscard]] bool isRedirect() const;
  // The complete head of an answer that curl will not follow: from here on a
  // failure only cuts the body short.
  [[nodiscard]] bool isFinal() const { return ended_ && status_ >= 200 && !isRedirect(); }

 private:
  void start(std::string_view statusLine);
  void field(std::string_view line);

  std::int64_t status_ = 0;
  std::string retryAfter_;
  bool retryAfterSeen_ = false;
  bool hasLocation_ = false;
  bool ended_ = false;
};

}  // namespace transport
