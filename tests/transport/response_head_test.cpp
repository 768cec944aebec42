// The head of an answer as libcurl hands it over, without libcurl: the last
// head counts, trailers and later Retry-After fields do not.
#include "transport/response_head.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "support/case_name.h"

namespace {

struct HeadCase {
  const char* name;
  std::vector<std::string> lines;  // as libcurl passes them, line endings included
  std::int64_t status;
  std::string retryAfter;
  bool redirect;
  bool final;
};

class ReadHead : public testing::TestWithParam<HeadCase> {};

TEST_P(ReadHead, KeepsWhatTheLastHeadSays) {
  const HeadCase& c = GetParam();
  transport::ResponseHead head;
  for (const std::string& line : c.lines) head.readLine(transport::withoutLineEnding(line));
  EXPECT_EQ(head.status(), c.status);
  EXPECT_EQ(head.retryAfter(), c.retryAfter);
  EXPECT_EQ(head.isRedirect(), c.redirect);
  EXPECT_EQ(head.isFinal(), c.final);
}

INSTANTIATE_TEST_SUITE_P(
    Heads, ReadHead,
    testing::Values(
        HeadCase{"Ok", {"HTTP/1.1 200 OK\r\n", "Content-Length: 2\r\n", "\r\n"}, 200, "", false, true},
        HeadCase{"StatusOnlyHttp2", {"HTTP/2 429\r\n", "\r\n"}, 429, "", false, true},
        HeadCase{"HeadNotEnded", {"HTTP/1.1 200 OK\r\n", "Retry-After: 1\r\n"}, 200, "1", false, false},
        HeadCase{"FirstRetryAfterTrimmed",
                 {"HTTP/1.1 429 Too Many\r\n", "retry-after: \t 2 \r\n", "Retry-After: 4\r\n", "\r\n"},
                 429,
                 "2",
                 false,
                 true},
        HeadCase{"TrailersIgnored",
                 {"HTTP/1.1 429 x\r\n", "\r\n", "Retry-After: 9\r\n", "\r\n"},
                 429,
                 "",
                 false,
                 true},
        HeadCase{"RedirectFollowed",
                 {"HTTP/1.1 302 Found\r\n", "Location: /moved\r\n", "\r\n"},
                 302,
                 "",
                 true,
                 false},
        HeadCase{"EmptyLocationIsNoRedirect",
                 {"HTTP/1.1 302 Found\r\n", "Location:  \r\n", "\r\n"},
                 302,
                 "",
                 false,
                 true},
        HeadCase{"LastHeadCounts",
                 {"HTTP/1.1 301 x\r\n", "Location: /a\r\n", "Retry-After: 5\r\n", "\r\n", "HTTP/1.1 201 y\n",
                  "\n"},
                 201,
                 "",
                 false,
                 true},
        HeadCase{"InterimAnswerIsNotFinal", {"HTTP/1.1 100 Continue\r\n", "\r\n"}, 100, "", false, false},
        HeadCase{"UnreadableStatus", {"HTTP/1.1 2x0 OK\r\n", "\r\n"}, 2, "", false, false}),
    testsupport::CaseName());

}  // namespace
