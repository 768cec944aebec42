// One server URL, as the settings accept it, goes the same way into the
// request's address and into the ports the sandbox leaves open.
#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <vector>

#include "ntfy/request.h"
#include "sandbox/send_sandbox.h"
#include "support/case_name.h"
#include "support/settings_for.h"

namespace {

struct AddressCase {
  const char* name;
  std::string serverUrl;
  std::string sentUrl;
  std::vector<std::uint16_t> ports;  // sorted
};

class ServerAddress : public testing::TestWithParam<AddressCase> {};

TEST_P(ServerAddress, SentAndConfinedAlike) {
  const AddressCase& c = GetParam();
  const config::Settings settings = testsupport::settingsFor(c.serverUrl, "tk_secret", "alerts");

  const auto request = ntfy::prepareRequest(settings, {"hi", "", ""});
  ASSERT_TRUE(request) << request.error().message;
  EXPECT_EQ(request->url, c.sentUrl);

  auto ports = sandbox::sendRules(settings.endpoint.serverUrl, {}, {}).connectPorts;
  ASSERT_TRUE(ports.has_value()) << "TCP ports left unrestricted";
  std::ranges::sort(*ports);
  EXPECT_EQ(*ports, c.ports);
}

INSTANTIATE_TEST_SUITE_P(
    Urls, ServerAddress,
    testing::Values(
        AddressCase{"NoPort", "https://ntfy.example", "https://ntfy.example/alerts", {53, 443}},
        AddressCase{"EmptyPort", "https://ntfy.example:", "https://ntfy.example/alerts", {53, 443}},
        AddressCase{"EmptyPortOnAnAddress", "https://127.0.0.1:", "https://127.0.0.1/alerts", {53, 443}},
        AddressCase{
            "DefaultPortSpelled", "https://ntfy.example:443", "https://ntfy.example:443/alerts", {53, 443}},
        AddressCase{"OwnPort", "https://ntfy.example:8443/", "https://ntfy.example:8443/alerts", {53, 8443}},
        AddressCase{
            "PortLeadingZero", "https://ntfy.example:08443", "https://ntfy.example:8443/alerts", {53, 8443}},
        AddressCase{"Ipv6WithPort", "https://[::1]:4443", "https://[::1]:4443/alerts", {53, 4443}},
        AddressCase{"Ipv6EmptyPort", "https://[::1]:", "https://[::1]/alerts", {53, 443}},
        AddressCase{"Ipv6ZoneWithPort",
                    "https://[fe80::1%25eth0]:4443",
                    "https://[fe80::1%25eth0]:4443/alerts",
                    {53, 4443}},
        AddressCase{"IdnWithPort",
                    "https://b\u00fccher.test:8443",
                    "https://xn--bcher-kva.test:8443/alerts",
                    {53, 8443}},
        AddressCase{
            "IdnEmptyPort", "https://b%C3%BCcher.test:", "https://xn--bcher-kva.test/alerts", {53, 443}},
        AddressCase{"LoneQuestionMark",
                    "https://ntfy.example:8443?",
                    "https://ntfy.example:8443/alerts?",
                    {53, 8443}}),
    testsupport::CaseName());

}  // namespace
