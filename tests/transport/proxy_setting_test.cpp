// The proxy as the trace shows it: the variable libcurl takes it from, and
// never a user name or password in any spelling of the address.
#include "transport/proxy_setting.h"

#include <gtest/gtest.h>

#include <map>
#include <string>
#include <vector>

#include "support/case_name.h"
#include "support/environment_of.h"

namespace {

struct MaskCase {
  const char* name;
  std::string proxy;
  std::string shown;
};

class MaskProxyCredentials : public testing::TestWithParam<MaskCase> {};

TEST_P(MaskProxyCredentials, ShowsTheHostAndNothingOfTheCredentials) {
  const MaskCase& c = GetParam();
  EXPECT_EQ(transport::parseProxyAddress(c.proxy).masked(), c.shown);
}

INSTANTIATE_TEST_SUITE_P(
    Addresses, MaskProxyCredentials,
    testing::Values(MaskCase{"NoCredentials", "http://proxy.lan:3128", "http://proxy.lan:3128"},
                    MaskCase{"NoScheme", "proxy.lan:3128", "proxy.lan:3128"},
                    MaskCase{"UserAndPassword", "http://ana:s3cret@proxy.lan:3128",
                             "http://***@proxy.lan:3128"},
                    MaskCase{"UserAlone", "socks5h://ana@proxy.lan", "socks5h://***@proxy.lan"},
                    MaskCase{"EmptyCredentials", "http://@proxy.lan", "http://***@proxy.lan"},
                    MaskCase{"WithoutScheme", "ana:s3cret@proxy.lan:3128", "***@proxy.lan:3128"},
                    // Unescaped "@", "/" and "://" in a password stay hidden.
                    MaskCase{"AtInPassword", "http://ana:p@ss@proxy.lan", "http://***@proxy.lan"},
                    MaskCase{"SlashInPassword", "http://ana:pa/ss@proxy.lan/", "http://***@proxy.lan/"},
                    MaskCase{"SchemeLikePasswordWithoutScheme", "ana:x://y@proxy.lan", "***@proxy.lan"},
                    MaskCase{"UpperCaseScheme", "HTTP://ana:pw@proxy.lan", "HTTP://***@proxy.lan"}),
    testsupport::CaseName());

// What the trace hides is what the masked address leaves out, whole and in
// its two parts, from every proxy variable whether a send reads it or not.
TEST(ProxyCredentials, AreWhatTheMaskLeavesOut) {
  const struct {
    const char* name;
    testsupport::Variables environment;
    std::vector<std::string> secrets;
  } cases[] = {
      {"None", {{"https_proxy", "http://proxy.lan:3128"}}, {}},
      {"UserAndPassword", {{"https_proxy", "http://ana:s3cret@p"}}, {"ana:s3cret", "ana", "s3cret"}},
      {"UserAlone", {{"all_proxy", "socks5h://ana@p"}}, {"ana"}},
      {"EmptyPassword", {{"ALL_PROXY", "http://ana:@p"}}, {"ana:", "ana"}},
      {"UnknownScheme", {{"HTTPS_PROXY", "socks9://ana:pw@p"}}, {"ana:pw", "ana", "pw"}},
      {"WithoutScheme", {{"https_proxy", "ana:pw@p:1"}}, {"ana:pw", "ana", "pw"}},
      {"AtAndSlashInPassword", {{"https_proxy", "http://ana:p@s/s@p/"}}, {"ana:p@s/s", "ana", "p@s/s"}},
      // No scheme before this "://": it is the password's, and hidden with it.
      {"SchemeLikePassword", {{"https_proxy", "ana:x://y@p"}}, {"ana:x://y", "ana", "x://y"}},
      {"VariablesNotReadForHttps",
       {{"http_proxy", "http://hu:hp@p"}, {"FTP_PROXY", "ftp://fu:fp@p"}},
       {"hu:hp", "hu", "hp", "fu:fp", "fu", "fp"}},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(transport::proxyCredentials(testsupport::environmentOf(c.environment)), c.secrets) << c.name;
  }
}

struct DescribeCase {
  const char* name;
  testsupport::Variables environment;
  std::string description;
};

class DescribeProxy : public testing::TestWithParam<DescribeCase> {};

TEST_P(DescribeProxy, NamesTheVariableLibcurlTakes) {
  const DescribeCase& c = GetParam();
  EXPECT_EQ(
      transport::describeProxy(transport::proxyFromEnvironment(testsupport::environmentOf(c.environment))),
      c.description);
}

INSTANTIATE_TEST_SUITE_P(
    Environments, DescribeProxy,
    testing::Values(
        DescribeCase{"None", {}, "proxy: none"},
        // Plain http's variable is not read for an https address.
        DescribeCase{"HttpProxyOnly", {{"http_proxy", "http://p:1"}}, "proxy: none"},
        DescribeCase{"EmptyIsUnset",
                     {{"https_proxy", ""}, {"HTTPS_PROXY", "http://u:1"}},
                     "proxy: http://u:1 (from HTTPS_PROXY)"},
        DescribeCase{
            "LowerCaseFirst",
            {{"https_proxy", "http://l:1"}, {"HTTPS_PROXY", "http://u:1"}, {"all_proxy", "http://a:1"}},
            "proxy: http://l:1 (from https_proxy)"},
        DescribeCase{
            "AllProxyLast", {{"ALL_PROXY", "http://ana:pw@a:1"}}, "proxy: http://***@a:1 (from ALL_PROXY)"},
        DescribeCase{"WithExemptions",
                     {{"https_proxy", "http://ana:pw@p:1"}, {"NO_PROXY", "localhost,.lan"}},
                     "proxy: http://***@p:1 (from https_proxy); not for localhost,.lan (from NO_PROXY)"},
        DescribeCase{"ExemptionsWithoutProxy", {{"no_proxy", "*"}}, "proxy: none"}),
    testsupport::CaseName());

}  // namespace
