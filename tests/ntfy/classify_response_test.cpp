#include "ntfy/classify_response.h"

#include <gtest/gtest.h>

#include "ntfy/errors.h"

namespace {

TEST(ClassifyResponse, SortsStatusesIntoTypesWithExactMessages) {
  struct Case {
    std::int64_t status;
    std::string message;
  };
  for (const Case& c : std::vector<Case>{
           {401, "ntfy authentication failed with status 401"},
           {403, "ntfy authentication failed with status 403"},
           {400, "ntfy rejected the notification with status 400"},
           {402, "ntfy rejected the notification with status 402"},
           {404, "ntfy rejected the notification with status 404"},
           {413, "ntfy rejected the notification with status 413"},
           {101, "ntfy rejected the notification with status 101"},
           {308, "ntfy rejected the notification with status 308"},
           {500, "ntfy server failed with status 500"},
           {503, "ntfy server failed with status 503"},
           {599, "ntfy server failed with status 599"},
       }) {
    const base::Error err = ntfy::classifyResponse(c.status);
    ASSERT_NE(err, nullptr);
    EXPECT_EQ(err->Error(), c.message);
    const std::int64_t* carried = nullptr;
    if (const auto* e = base::as<ntfy::AuthenticationError>(err)) carried = &e->StatusCode;
    if (const auto* e = base::as<ntfy::RejectionError>(err)) carried = &e->StatusCode;
    if (const auto* e = base::as<ntfy::ServerError>(err)) carried = &e->StatusCode;
    ASSERT_NE(carried, nullptr) << c.status;
    EXPECT_EQ(*carried, c.status);
  }
}

TEST(DeliveryErrors, RateLimitAndNetworkMessages) {
  EXPECT_EQ(ntfy::RateLimitError().Error(), "ntfy rate limit exceeded");
  EXPECT_EQ(ntfy::NetworkError(base::newError("dial tcp: refused")).Error(), "ntfy network request failed");
}

}  // namespace
