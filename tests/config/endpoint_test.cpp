/*
 * Runs config::validateEndpoint over tables of server URLs and topics and compares each result
 * with the expected error or accepted endpoint. One parameterised body serves both tables: the
 * first varies the URL and, save for two rows, keeps a good topic, while the second varies the
 * topic under a good URL. A row's wantErr picks the branch, so rejected rows check message and
 * kind, and accepted rows check the parsed parts. A separate test looks at the query fields, which
 * the tables leave unchecked.
 */
#include "config/endpoint.h"

#include <gtest/gtest.h>

#include <string>

#include "support/case_name.h"

namespace {

const std::string kOriginError =
    "ntfy server URL must be an HTTPS origin without credentials, path, query, or fragment";
// Expected for malformed text, such as a line feed, a bad escape or a port outside 1 to 65535.
// kOriginError is for text that is well formed but more or less than a bare HTTPS origin.
const std::string kInvalidUrl = "ntfy server URL is invalid";
const std::string kTopicError = "ntfy topic must contain 1-64 letters, numbers, dashes, or underscores";

struct EndpointCase {
  const char* name;
  std::string serverUrl;
  std::string topic;
  std::string wantErr;   // empty: accepted
  // Includes the port when there is one, since it is compared with config::authority; an IPv6 host
  // keeps its brackets, as in "[::1]:8443".
  std::string wantHost;  // when accepted
};

class ValidateEndpointTest : public testing::TestWithParam<EndpointCase> {};

TEST_P(ValidateEndpointTest, AcceptsOnlyABareHttpsOriginAndAPlainTopic) {
  const EndpointCase& tc = GetParam();

  const auto got = config::validateEndpoint(tc.serverUrl, tc.topic);

  if (!tc.wantErr.empty()) {
    ASSERT_FALSE(got.has_value());
    EXPECT_EQ(got.error().message, tc.wantErr);
    EXPECT_EQ(got.error().kind, base::ErrorKind::kInvalidInput);
    // A rejected result holds no endpoint, so the test must leave before the checks below
    // dereference it.
    return;
  }
  ASSERT_TRUE(got.has_value()) << got.error().message;
  EXPECT_EQ(got->serverUrl.scheme, "https");
  EXPECT_EQ(config::authority(got->serverUrl), tc.wantHost);
  EXPECT_EQ(got->serverUrl.path, "");
  EXPECT_EQ(got->topic, tc.topic);
}

const std::string k64(64, 'a');

// Ports are compared as numbers, not text: "08443" comes back as 8443, and an empty port after the
// colon is dropped. The limits are tested from both sides, 0 and 1, 65535 and 65536. The value
// 18446744073709551617 is 2^64 + 1, which would wrap to the valid port 1 in unchecked 64-bit
// arithmetic. The last two rows have a bad URL and a bad topic together and expect the URL's
// error, so the URL must be reported first.
INSTANTIATE_TEST_SUITE_P(
    ServerUrl, ValidateEndpointTest,
    testing::Values(
        EndpointCase{"Origin", "https://ntfy.example", "alerts", "", "ntfy.example"},
        EndpointCase{"UpperCaseScheme", "HTTPS://ntfy.example", "alerts", "", "ntfy.example"},
        EndpointCase{"HostCaseKept", "https://Ntfy.Example", "alerts", "", "Ntfy.Example"},
        EndpointCase{"TrailingSlash", "https://ntfy.example/", "alerts", "", "ntfy.example"},
        EndpointCase{"Port", "https://ntfy.example:8443", "alerts", "", "ntfy.example:8443"},
        EndpointCase{"Ipv6", "https://[::1]:8443", "alerts", "", "[::1]:8443"},
        EndpointCase{"LoneQuestionMark", "https://ntfy.example?", "alerts", "", "ntfy.example"},
        EndpointCase{"LoneHash", "https://ntfy.example#", "alerts", "", "ntfy.example"},
        EndpointCase{"Path", "https://ntfy.example/ntfy", "alerts", kOriginError, ""},
        EndpointCase{"DoubleSlashPath", "https://ntfy.example//", "alerts", kOriginError, ""},
        EndpointCase{"User", "https://me@ntfy.example", "alerts", kOriginError, ""},
        EndpointCase{"UserAndPassword", "https://me:pw@ntfy.example", "alerts", kOriginError, ""},
        EndpointCase{"BareAt", "https://@ntfy.example", "alerts", kOriginError, ""},
        EndpointCase{"Query", "https://ntfy.example?x=1", "alerts", kOriginError, ""},
        EndpointCase{"Fragment", "https://ntfy.example#top", "alerts", kOriginError, ""},
        EndpointCase{"Http", "http://ntfy.example", "alerts", kOriginError, ""},
        EndpointCase{"BareHost", "ntfy.example", "alerts", kOriginError, ""},
        EndpointCase{"BareHostAndPort", "ntfy.example:443", "alerts", kOriginError, ""},
        EndpointCase{"NoScheme", "//ntfy.example", "alerts", kOriginError, ""},
        EndpointCase{"NoHost", "https://", "alerts", kOriginError, ""},
        EndpointCase{"Opaque", "https:ntfy.example", "alerts", kOriginError, ""},
        EndpointCase{"Empty", "", "alerts", kOriginError, ""},
        EndpointCase{"TrailingLineFeed", "https://ntfy.example\n", "alerts", kInvalidUrl, ""},
        EndpointCase{"BadPort", "https://ntfy.example:https", "alerts", kInvalidUrl, ""},
        EndpointCase{"LowestPort", "https://ntfy.example:1", "alerts", "", "ntfy.example:1"},
        EndpointCase{"HighestPort", "https://ntfy.example:65535", "alerts", "", "ntfy.example:65535"},
        EndpointCase{"PortLeadingZero", "https://ntfy.example:08443", "alerts", "", "ntfy.example:8443"},
        EndpointCase{"EmptyPort", "https://ntfy.example:", "alerts", "", "ntfy.example"},
        EndpointCase{"PortZero", "https://ntfy.example:0", "alerts", kInvalidUrl, ""},
        EndpointCase{"PortZeros", "https://ntfy.example:0000", "alerts", kInvalidUrl, ""},
        EndpointCase{"PortAboveRange", "https://ntfy.example:65536", "alerts", kInvalidUrl, ""},
        EndpointCase{"PortFiveNines", "https://ntfy.example:99999", "alerts", kInvalidUrl, ""},
        EndpointCase{"PortPastEveryInteger", "https://ntfy.example:18446744073709551617", "alerts",
                     kInvalidUrl, ""},
        EndpointCase{"Ipv6PortAboveRange", "https://[::1]:65536", "alerts", kInvalidUrl, ""},
        EndpointCase{"Ipv6PortZero", "https://[::1]:0", "alerts", kInvalidUrl, ""},
        EndpointCase{"LeadingColon", "://ntfy.example", "alerts", kInvalidUrl, ""},
        EndpointCase{"BadEscape", "https://ntfy.example/%zz", "alerts", kInvalidUrl, ""},
        EndpointCase{"BothBad", "http://ntfy.example", "no topic", kOriginError, ""},
        EndpointCase{"InvalidAndBadTopic", "https://ntfy.example\n", "", kInvalidUrl, ""}),
    testsupport::CaseName());

// Length is tested at 64 and 65 characters, either side of the limit. The accented letter must
// fail, so a check that follows the locale's idea of a letter would be too wide. The NUL row
// passes an explicit length of 3, because building the string from a plain literal would stop at
// the NUL and leave the valid topic "a".
INSTANTIATE_TEST_SUITE_P(
    Topic, ValidateEndpointTest,
    testing::Values(EndpointCase{"FullAlphabet", "https://ntfy.example", "Az09-_", "", "ntfy.example"},
                    EndpointCase{"Length64", "https://ntfy.example", k64, "", "ntfy.example"},
                    EndpointCase{"Length65", "https://ntfy.example", k64 + "a", kTopicError, ""},
                    EndpointCase{"Empty", "https://ntfy.example", "", kTopicError, ""},
                    EndpointCase{"Dot", "https://ntfy.example", "a.b", kTopicError, ""},
                    EndpointCase{"Space", "https://ntfy.example", "a b", kTopicError, ""},
                    EndpointCase{"Slash", "https://ntfy.example", "a/b", kTopicError, ""},
                    EndpointCase{"NonAsciiLetter", "https://ntfy.example", "caf\u00e9", kTopicError, ""},
                    EndpointCase{"TrailingLineFeed", "https://ntfy.example", "alerts\n", kTopicError, ""},
                    EndpointCase{"NulInside", "https://ntfy.example", std::string("a\0b", 3), kTopicError,
                                 ""}),
    testsupport::CaseName());

TEST(ValidateEndpointTest, KeepsTheLoneQuestionMarkForTheRequestAddress) {
  const auto got = config::validateEndpoint("https://ntfy.example/?", "alerts");

  ASSERT_TRUE(got.has_value()) << got.error().message;
  // The path goes; the lone "?" stays.
  EXPECT_EQ(got->serverUrl.scheme, "https");
  EXPECT_EQ(got->serverUrl.host, "ntfy.example");
  EXPECT_EQ(got->serverUrl.path, "");
  EXPECT_EQ(got->serverUrl.rawQuery, "");
  // rawQuery is empty both for a URL with no "?" and for one ending in "?", so only this flag
  // tells the two apart.
  EXPECT_TRUE(got->serverUrl.hasEmptyQuery);
}

}  // namespace
