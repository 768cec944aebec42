// What a send may still touch once libcurl is loaded and the trusted roots are
// chosen.  A flaw in the TLS or HTTP code that a hostile server exploits then
// finds no file it can write, no program it can run, nothing of the user's it
// can read, and (on kernels that can say so) no TCP port but the server's,
// the proxy's and the name server's.
#pragma once

#include "base/error.h"
#include "base/trace.h"
#include "config/url.h"
#include "sandbox/landlock.h"
#include "transport/proxy_setting.h"
#include "transport/trust_roots.h"

namespace sandbox {

// `server` is the configured server's URL, `roots` where its trusted roots
// may come from, `proxy` the proxy libcurl is given.
[[nodiscard]] LandlockRules sendRules(const config::Url& server, const transport::TrustSources& roots,
                                      const transport::ProxySetting& proxy);

// Restricts the process for the rest of its life to what a send to `server`
// still needs, as far as the kernel allows, drops every capability, and tells
// the trace how far that went.  Meant for the moment libcurl is loaded and
// nothing is connected yet.  When a layer cannot be applied for want of
// memory, the new-handler ends the run; without one, that is a failure.
[[nodiscard]] base::Result<LandlockOutcome> confineSend(const config::Url& server,
                                                        const transport::TrustSources& roots,
                                                        const transport::ProxySetting& proxy,
                                                        const base::Trace& trace);

}  // namespace sandbox
