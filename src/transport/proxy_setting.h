// The proxy a send goes through, as the environment names it: one reading
// that the trace tells, the sandbox opens a port for, and libcurl is given,
// so that the three never disagree.
#pragma once

#include <array>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

#include "base/environment.h"

namespace ntfy {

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

// One variable as read; an unset or empty one reads as none.
struct ProxyVariable {
  std::string_view name;  // empty when none of its kind is set
  std::string value;
};

struct ProxySetting {
  ProxyVariable proxy;   // the proxy's address; none: connect directly
  ProxyVariable exempt;  // the hosts reached directly
};

[[nodiscard]] ProxySetting proxyFromEnvironment(const base::EnvironmentLookup& environment);

// The address with everything between the scheme and the last "@" replaced
// by "***": a password may hold any character, so the host part ends at the
// last "@", not the first.  Without "@" it comes back unchanged.
std::string maskProxyCredentials(std::string_view proxy);

// "proxy: none", or "proxy: <masked address> (from <variable>)", followed by
// "; not for <hosts> (from <variable>)" when hosts are exempted.
std::string describeProxy(const ProxySetting& setting);

// The port a proxy's address leads to, as libcurl reads it
// ("[scheme://][user@]host[:port][/]"): without a port, 443 for an https proxy
// and 1080 for every other kind.  None when the port is not a number libcurl could use.
[[nodiscard]] std::optional<std::uint16_t> proxyPort(std::string_view proxy);

}  // namespace ntfy
