#include "config/url.h"

#include <gtest/gtest.h>

namespace {

struct ParsedCase {
  const char* text;
  config::Url want;
};

class ParseUrlTest : public testing::TestWithParam<ParsedCase> {};

TEST_P(ParseUrlTest, SplitsIntoParts) {
  const ParsedCase& tc = GetParam();

  const auto got = config::parseUrl(tc.text);

  ASSERT_TRUE(got.has_value());
  EXPECT_EQ(got->scheme, tc.want.scheme);
  EXPECT_EQ(got->user, tc.want.user);
  EXPECT_EQ(got->host, tc.want.host);
  EXPECT_EQ(got->port, tc.want.port);
  EXPECT_EQ(got->portSpelled, tc.want.portSpelled);
  EXPECT_EQ(got->path, tc.want.path);
  EXPECT_EQ(got->rawQuery, tc.want.rawQuery);
  EXPECT_EQ(got->fragment, tc.want.fragment);
  EXPECT_EQ(got->hasEmptyQuery, tc.want.hasEmptyQuery);
}

INSTANTIATE_TEST_SUITE_P(
    Url, ParseUrlTest,
    testing::Values(
        ParsedCase{"https://ntfy.example", {.scheme = "https", .host = "ntfy.example", .port = 443}},
        ParsedCase{"HTTPS://Ntfy.Example:8443",
                   {.scheme = "https", .host = "Ntfy.Example", .port = 8443, .portSpelled = true}},
        ParsedCase{"https://u:p@h:1/a/b?q=1#f",
                   {.scheme = "https",
                    .user = "u:p",
                    .host = "h",
                    .port = 1,
                    .portSpelled = true,
                    .path = "/a/b",
                    .rawQuery = "q=1",
                    .fragment = "f"}},
        ParsedCase{"https://@h", {.scheme = "https", .user = "", .host = "h", .port = 443}},
        ParsedCase{"https://h?", {.scheme = "https", .host = "h", .port = 443, .hasEmptyQuery = true}},
        ParsedCase{"https://h/?",
                   {.scheme = "https", .host = "h", .port = 443, .path = "/", .hasEmptyQuery = true}},
        ParsedCase{"https://h?a?", {.scheme = "https", .host = "h", .port = 443, .rawQuery = "a?"}},
        ParsedCase{"https://h#", {.scheme = "https", .host = "h", .port = 443}},
        ParsedCase{"https://[::1]:8443",
                   {.scheme = "https", .host = "[::1]", .port = 8443, .portSpelled = true}},
        ParsedCase{"https://[fe80::1%25eth0]", {.scheme = "https", .host = "[fe80::1%25eth0]", .port = 443}},
        ParsedCase{"https://h:", {.scheme = "https", .host = "h", .port = 443}},
        ParsedCase{"http://h", {.scheme = "http", .host = "h", .port = 80}},
        ParsedCase{"https://h:443", {.scheme = "https", .host = "h", .port = 443, .portSpelled = true}},
        ParsedCase{"https://caf%C3%A9.example",
                   {.scheme = "https", .host = "caf%C3%A9.example", .port = 443}},
        ParsedCase{"ntfy.example", {.path = "ntfy.example"}},
        ParsedCase{"//ntfy.example/x", {.host = "ntfy.example", .path = "/x"}},
        ParsedCase{"localhost:8080", {.scheme = "localhost"}},
        ParsedCase{"https:ntfy.example", {.scheme = "https", .port = 443}},
        ParsedCase{"https:ntfy.example?q=1#f",
                   {.scheme = "https", .port = 443, .rawQuery = "q=1", .fragment = "f"}},
        ParsedCase{"", {}}));

class RefusedUrlTest : public testing::TestWithParam<const char*> {};

TEST_P(RefusedUrlTest, IsRefused) {
  const auto got = config::parseUrl(GetParam());
  EXPECT_FALSE(got.has_value()) << "parsed with host " << got->host << " and path " << got->path;
}

INSTANTIATE_TEST_SUITE_P(Url, RefusedUrlTest,
                         testing::Values("https://ntfy.example\n", "https://ntfy\x01.example",
                                         "https://h\x7f", ":ntfy.example", "1a:b/c", "https://h/%2",
                                         "https://h/%zz", "https://h#%g0", "https://h:8x", "https://h:1:2",
                                         "https://[::1", "https://[::1]x", "https://[zz]", "https://[::1%25]",
                                         "https://a b", "https://h%41", "https://h{x}", "https://us er@h",
                                         "https://u%@h"));

}  // namespace
