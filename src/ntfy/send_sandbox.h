// What a send may still touch once libcurl is loaded and the trusted roots are
// chosen.  A flaw in the TLS or HTTP code that a hostile server exploits then
// finds no file it can write, no program it can run, nothing of the user's it
// can read, and (on kernels that can say so) no TCP port but the server's,
// the proxy's and the name server's.
#pragma once

#include <cstdint>
#include <optional>
#include <string_view>

#include "base/environment.h"
#include "base/landlock.h"
#include "config/url.h"
#include "ntfy/trust_roots.h"

namespace ntfy {

// `server` is the configured server's URL; `roots` where its trusted roots may come from.
[[nodiscard]] base::LandlockRules sendRules(const config::Url& server, const TrustSources& roots,
                                            const base::EnvironmentLookup& environment);

// The port a proxy variable's value leads to, as libcurl reads it
// ("[scheme://][user@]host[:port][/]"): without a port, 443 for an https proxy
// and 1080 for every other kind.  None when the port is not a number libcurl could use.
[[nodiscard]] std::optional<std::uint16_t> proxyPort(std::string_view proxy);

}  // namespace ntfy
