// The proxy that libcurl takes from the environment for an https address,
// told the way the trace shows it: which variable names it, and its address
// with any user name and password masked.
#pragma once

#include <string>
#include <string_view>

#include "base/environment.h"

namespace ntfy {

// The address with everything between the scheme and the last "@" replaced
// by "***": a password may hold any character, so the host part ends at the
// last "@", not the first.  Without "@" it comes back unchanged.
std::string maskProxyCredentials(std::string_view proxy);

// "proxy: none", or "proxy: <masked address> (from <variable>)", followed by
// "; not for <hosts> (from <variable>)" when hosts are exempted.  libcurl's
// order: https_proxy, HTTPS_PROXY, all_proxy, ALL_PROXY; no_proxy, NO_PROXY.
std::string describeProxy(const base::EnvironmentLookup& environment);

}  // namespace ntfy
