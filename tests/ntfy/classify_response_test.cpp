/*
 * Feeds HTTP status codes to classifyResponse and compares both the error kind and the complete
 * message for each, so a reworded message fails here just as a changed kind does.
 */
#include "ntfy/classify_response.h"

#include <gtest/gtest.h>

namespace {

TEST(ClassifyResponse, SortsStatusesIntoKindsWithExactMessages) {
  using Kind = base::ErrorKind;
  struct Case {
    std::int64_t status;
    Kind kind;
    std::string message;
  };
  // Among the 4xx rows only 401 and 403 count as authentication failures. Rejection also takes
  // codes outside 4xx, here 101 and 308, while 500, 503 and 599 expect the server kind.
  for (const Case& c : std::vector<Case>{
           {401, Kind::kAuthentication, "ntfy authentication failed with status 401"},
           {403, Kind::kAuthentication, "ntfy authentication failed with status 403"},
           {400, Kind::kRejected, "ntfy rejected the notification with status 400"},
           {402, Kind::kRejected, "ntfy rejected the notification with status 402"},
           {404, Kind::kRejected, "ntfy rejected the notification with status 404"},
           {413, Kind::kRejected, "ntfy rejected the notification with status 413"},
           {101, Kind::kRejected, "ntfy rejected the notification with status 101"},
           {308, Kind::kRejected, "ntfy rejected the notification with status 308"},
           {500, Kind::kServerFailure, "ntfy server failed with status 500"},
           {503, Kind::kServerFailure, "ntfy server failed with status 503"},
           {599, Kind::kServerFailure, "ntfy server failed with status 599"},
       }) {
    const base::Error error = ntfy::classifyResponse(c.status);
    EXPECT_EQ(error.kind, c.kind) << c.status;
    EXPECT_EQ(error.message, c.message);
  }
}

}  // namespace
