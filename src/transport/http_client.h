// The seam between delivery logic and the network: one HTTPS POST and its
// answer.  The real client lives in curl_client.cpp; unit tests fake this.
#pragma once

#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "base/deadline.h"
#include "base/error.h"

namespace transport {

// An answer's body is read, so that the exchange completes, and dropped: the
// status decides.  No more of it than this many bytes is read: ntfy's answers
// are small, and a hostile or broken server must not keep the program reading.
// 64 KiB and one byte: a body of exactly 64 KiB is read to its end, and one
// byte more is enough to tell a longer body, which is cut off there.
inline constexpr std::size_t kMaxAnswerBodyBytes = 65537;

struct Request {
  std::string url;
  // The target to name in the request line where libcurl would derive
  // another: "/topic?" for a URL that ends in a lone "?".  Empty otherwise.
  std::string target;
  // Sent as "Authorization: Bearer <token>", and only to the host of `url`:
  // a redirect to another host, port or scheme never carries it.
  std::string bearerToken;
  std::vector<std::pair<std::string, std::string>> headers;  // name, value
  std::string body;
};

struct Response {
  std::int64_t statusCode = 0;
  std::string retryAfter;  // first "Retry-After" value, empty when absent
  // Set when this answer is a redirect and the system refused the connection
  // that would follow it (EACCES): what the request failed with then.  Whether
  // the redirect stands as the answer is for the caller to decide.
  std::optional<base::Error> refusedAfterRedirect{};
};

class HttpClient {
 public:
  virtual ~HttpClient() = default;
  // Posts `request` once, done by the deadline.  Any answer, whatever its
  // status, is a success; a failure is a transport error, or one of kind
  // kTimedOut when the time ran out first.
  [[nodiscard]] virtual base::Result<Response> send(base::Deadline deadline, const Request& request) = 0;
};

}  // namespace transport
