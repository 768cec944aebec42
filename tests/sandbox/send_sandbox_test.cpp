// What a send may still reach once confined: the ports of the server, the
// proxy and the name server, and the trusted roots wherever they are.
#include "sandbox/send_sandbox.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <map>
#include <optional>
#include <string>
#include <vector>

#include "support/environment_of.h"
#include "support/temp_dir.h"
#include "transport/proxy_setting.h"

namespace {

struct ProxyCase {
  const char* value;
  std::optional<std::uint16_t> port;
};

TEST(ProxyPort, AsLibcurlReadsTheVariable) {
  const ProxyCase cases[] = {
      {"http://proxy.example:3128", 3128},
      {"proxy.example:8080", 8080},
      {"proxy.example", 1080},  // no scheme: http, and curl's default proxy port
      {"http://proxy.example/", 1080},
      {"https://proxy.example", 443},
      {"HTTPS://proxy.example", 443},
      {"https://proxy.example:8443/", 8443},
      {"socks5h://127.0.0.1:9050", 9050},
      {"socks5://proxy.example", 1080},
      {"http://user:p%40ss@proxy.example:3128", 3128},
      {"http://user:secret@proxy.example", 1080},  // the password's colon is no port
      {"http://[::1]:3129", 3129},
      {"http://[::1]", 1080},
      {"http://proxy.example:0", std::nullopt},
      {"http://proxy.example:65536", std::nullopt},
      {"http://proxy.example:80a", std::nullopt},
      {"http://proxy.example:", 1080},  // an empty port is the scheme's default
      {"https://proxy.example:", 443},
      // libcurl's host ends before the path, whatever "@" follows; the trace
      // hides up to that "@" all the same.
      {"http://proxy.example:3128/a@b", 3128},
      {"http://ana:pa/ss@proxy.example:3128", std::nullopt},
  };
  for (const ProxyCase& c : cases)
    EXPECT_EQ(transport::parseProxyAddress(c.value).connectPort(), c.port) << c.value;
}

struct PortsCase {
  const char* name;
  std::string url;
  testsupport::Variables environment;
  std::optional<std::vector<std::uint16_t>> ports;  // sorted
};

// Only the proxy libcurl is given has its port opened: the first variable set.
TEST(SendRules, ConnectionsGoOnlyToTheServerTheProxyAndTheNameServer) {
  const PortsCase cases[] = {
      {"DefaultPort", "https://ntfy.example/alerts", {}, std::vector<std::uint16_t>{53, 443}},
      {"OwnPort", "https://ntfy.example:8443/alerts", {}, std::vector<std::uint16_t>{53, 8443}},
      {"Ipv6", "https://[::1]:4443/alerts", {}, std::vector<std::uint16_t>{53, 4443}},
      {"Ipv6DefaultPort", "https://[::1]/alerts", {}, std::vector<std::uint16_t>{53, 443}},
      {"EveryProxyVariable",
       "https://ntfy.example/alerts",
       {{"https_proxy", "http://p:3128"},
        {"HTTPS_PROXY", "http://p:3129"},
        {"all_proxy", "socks5h://p:9050"},
        {"ALL_PROXY", "https://p"},
        {"http_proxy", "p:8080"}},
       std::vector<std::uint16_t>{53, 443, 3128}},
      {"AllProxy",
       "https://ntfy.example/alerts",
       {{"ALL_PROXY", "https://p"}},
       std::vector<std::uint16_t>{53, 443, 443}},
      // Never read for an https address.
      {"HttpProxyOnly",
       "https://ntfy.example/alerts",
       {{"http_proxy", "p:8080"}},
       std::vector<std::uint16_t>{53, 443}},
      // Better a proxy that works than a port this program cannot read.
      {"UnreadableProxyPort",
       "https://ntfy.example/alerts",
       {{"https_proxy", "http://p:port"}},
       std::nullopt},
  };
  const transport::TrustSources roots{};
  for (const PortsCase& c : cases) {
    const auto proxy = transport::proxyFromEnvironment(testsupport::environmentOf(c.environment));
    auto ports = sandbox::sendRules(*config::parseUrl(c.url), roots, proxy).connectPorts;
    if (ports) std::sort(ports->begin(), ports->end());
    EXPECT_EQ(ports, c.ports) << c.name;
  }
}

bool contains(const std::vector<std::string>& paths, const std::string& path) {
  return std::find(paths.begin(), paths.end(), path) != paths.end();
}

// Roots named by the variables or built into libcurl are readable, also in a
// home directory, and so are the files a directory of one's own links to.
TEST(SendRules, TrustedRootsStayReadableWhereverTheyAre) {
  const testsupport::TempDir home;
  const testsupport::TempDir elsewhere;
  const std::string certificate =
      std::filesystem::canonical(elsewhere.write("authority.pem", "certificate\n")).string();
  home.directory("roots");
  home.symlink("roots/0a1b2c3d.0", certificate);
  const transport::TrustSources roots{
      .fileVariable = home / "bundle.pem",
      .directoryVariable = home / "missing:" + home / "roots",
      .system = transport::TrustRoots{"/etc/ssl/certs/ca-certificates.crt", "/etc/ssl/certs"}};

  const auto readable = sandbox::sendRules(*config::parseUrl("https://ntfy.example"), roots, {}).readable;

  for (const std::string& path :
       {home / "bundle.pem", home / "roots", home / "missing", certificate,
        std::string("/etc/ssl/certs/ca-certificates.crt"), std::string("/etc/ssl/certs")}) {
    EXPECT_TRUE(contains(readable, path)) << path;
  }
  EXPECT_FALSE(contains(readable, home.path()));
}

// Of /etc/ssl only the certificates and OpenSSL's configuration are
// readable: /etc/ssl/private holds keys.  A relative directory is named from
// the working directory, and a link to a directory is no way into a whole tree.
TEST(SendRules, OnlyWhatTlsReadsOfTheSystemsFiles) {
  const testsupport::TempDir home;
  const testsupport::TempDir elsewhere;
  elsewhere.directory("tree");
  home.directory("roots");
  home.symlink("roots/tree", elsewhere / "tree");
  const std::filesystem::path before = std::filesystem::current_path();
  std::filesystem::current_path(home.path());
  const transport::TrustSources roots{.fileVariable = "",
                                      .directoryVariable = "roots",
                                      .system = transport::TrustRoots{"", "/etc/ssl/certs"}};
  const auto readable = sandbox::sendRules(*config::parseUrl("https://ntfy.example"), roots, {}).readable;
  std::filesystem::current_path(before);

  EXPECT_TRUE(contains(readable, "/etc/ssl/certs"));
  std::error_code missing;
  const auto configuration = std::filesystem::canonical("/usr/lib/ssl/openssl.cnf", missing);
  if (!missing) {
    EXPECT_TRUE(contains(readable, configuration.string())) << configuration;
  }
  EXPECT_TRUE(contains(readable, std::filesystem::canonical(home.path()).string() + "/roots") ||
              contains(readable, home.path() + "/roots"));
  for (const std::string& path :
       {std::string("/etc/ssl"), std::string("/etc/ssl/private"), std::string("roots"),
        std::filesystem::canonical(elsewhere / "tree").string()}) {
    EXPECT_FALSE(contains(readable, path)) << path;
  }
}

}  // namespace
