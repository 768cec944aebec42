// Server names in the ASCII form a connection uses, whatever the locale.
#include "transport/ascii_host.h"

#include <dlfcn.h>
#include <gtest/gtest.h>

#include <string>

#include "support/case_name.h"

namespace {

bool idnLoaded() {
  void* handle = dlopen("libidn2.so.0", RTLD_LAZY | RTLD_NOLOAD);
  if (handle != nullptr) dlclose(handle);
  return handle != nullptr;
}

struct HostCase {
  const char* name;
  std::string host;
  std::string want;  // empty: refused
};

class AsciiHost : public testing::TestWithParam<HostCase> {};

TEST_P(AsciiHost, ConvertsOnlyWhatIsNotAsciiAlready) {
  const HostCase& c = GetParam();

  const auto got = transport::asciiHost(c.host);

  if (c.want.empty()) {
    EXPECT_FALSE(got.has_value()) << *got;
    return;
  }
  ASSERT_TRUE(got.has_value()) << got.error().message;
  EXPECT_EQ(*got, c.want);
}

INSTANTIATE_TEST_SUITE_P(
    Names, AsciiHost,
    testing::Values(HostCase{"AsciiKeptAsWritten", "Ntfy.Example", "Ntfy.Example"},
                    HostCase{"Address", "127.0.0.1", "127.0.0.1"}, HostCase{"Ipv6Literal", "[::1]", "[::1]"},
                    HostCase{"Unicode", "b\u00fccher.test", "xn--bcher-kva.test"},
                    HostCase{"UpperCaseMapped", "B\u00dcCHER.Test", "xn--bcher-kva.test"},
                    HostCase{"PercentEscapes", "b%C3%BCcher.test", "xn--bcher-kva.test"},
                    HostCase{"LowerCaseEscapes", "b%c3%bccher.test", "xn--bcher-kva.test"},
                    HostCase{"EveryLabel", "m\u00fcnchen.b\u00fccher.test",
                             "xn--mnchen-3ya.xn--bcher-kva.test"},
                    HostCase{"NotUtf8", "b\374cher.test", ""},
                    HostCase{"EscapedNotUtf8", "b%FCcher.test", ""}),
    testsupport::CaseName());

// Its own process under ctest: whether libidn2 got loaded is process-wide.
TEST(AsciiHostLoading, LibidnIsOpenedOnlyForANameThatNeedsIt) {
  ASSERT_FALSE(idnLoaded());
  ASSERT_TRUE(transport::asciiHost("ntfy.example").has_value());
  ASSERT_TRUE(transport::asciiHost("[::1]").has_value());
  EXPECT_FALSE(idnLoaded());

  ASSERT_TRUE(transport::asciiHost("b\u00fccher.test").has_value());
  EXPECT_TRUE(idnLoaded());
}

}  // namespace
