// The proxy a send goes through, as the environment names it: read and taken
// apart once, and from that one value the trace tells it, the sandbox opens
// its port, libcurl is given it and the trace hides its credentials, so that
// these never disagree.
#pragma once

#include <array>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "base/environment.h"

namespace transport {

// The variables that name a proxy for an https address, in the order libcurl
// reads them; the first one set wins.  http_proxy is not among them: libcurl
// reads it only for http:// addresses, and a send speaks https alone, after a
// redirect too.
inline constexpr std::array<std::string_view, 4> kProxyVariables = {"https_proxy", "HTTPS_PROXY", "all_proxy",
                                                                    "ALL_PROXY"};
// Every variable that names a proxy for some scheme, to libcurl or another
// program: the trace masks their credentials whether a send reads them or not,
// since a line may quote any of them.
inline constexpr std::array<std::string_view, 8> kCredentialVariables = {
    "https_proxy", "HTTPS_PROXY", "all_proxy", "ALL_PROXY",
    "http_proxy",  "HTTP_PROXY",  "ftp_proxy", "FTP_PROXY"};
// The hosts reached directly whatever the proxy, in the order libcurl reads them.
inline constexpr std::array<std::string_view, 2> kNoProxyVariables = {"no_proxy", "NO_PROXY"};

// A proxy's address, "[scheme://][user[:password]@]host[:port][/]", taken apart.
// Where the credentials end and where the host is are read differently on
// purpose: a password may hold any character, "/" and "@" too, so what is
// hidden runs to the last "@" of the whole text; libcurl finds the host
// within the text before the first "/", "?" or "#", so the port does too.
struct ProxyAddress {
  std::string text;    // as written; what libcurl is given
  std::string scheme;  // as written, without "://"; empty when there is none
  // Between the scheme and the last "@"; none without "@".
  std::optional<std::string> credentials;
  std::string shown;  // what follows the credentials (or the scheme): all a trace shows of it
  std::string port;   // as written, after the host as libcurl finds it; empty for the scheme's default

  // The text with its credentials replaced by "***"; unchanged without them.
  [[nodiscard]] std::string masked() const;
  // The port the address leads to, as libcurl reads it: without one, 443 for
  // an https proxy and 1080 for every other kind.  None when it is not a
  // number libcurl could use.
  [[nodiscard]] std::optional<std::uint16_t> connectPort() const;
  // The credentials whole, then the user name and the password when a ":"
  // parts them; empty ones left out.
  [[nodiscard]] std::vector<std::string> secrets() const;
};

[[nodiscard]] ProxyAddress parseProxyAddress(std::string_view text);

// One variable as read; an unset or empty one reads as none.
struct ProxyVariable {
  std::string_view name;  // empty when none of its kind is set
  std::string value;
};

struct ProxySetting {
  std::string_view variable;  // where the address comes from; empty when none is set
  ProxyAddress address;       // an empty text: connect directly
  ProxyVariable exempt;       // the hosts reached directly
};

[[nodiscard]] ProxySetting proxyFromEnvironment(const base::EnvironmentLookup& environment);

// "proxy: none", or "proxy: <masked address> (from <variable>)", followed by
// "; not for <hosts> (from <variable>)" when hosts are exempted.
[[nodiscard]] std::string describeProxy(const ProxySetting& setting);

// The secrets of every proxy variable set, whether or not libcurl would use it
// or could parse it, so that a trace can hide them wherever they turn up:
// libcurl quotes a variable it refuses whole in its error text.
[[nodiscard]] std::vector<std::string> proxyCredentials(const base::EnvironmentLookup& environment);

}  // namespace transport
