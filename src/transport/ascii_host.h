// International host names in their ASCII form ("bücher.example" becomes
// "xn--bcher-kva.example").  That form is the one a connection uses
// everywhere: in the name lookup, the TLS server name and certificate check,
// and the Host field.
#pragma once

#include <string>
#include <string_view>

#include "base/error.h"

namespace transport {

// `host` is a URL's host (config::Url::host).  An ASCII name and an IPv6
// literal come back unchanged and cost nothing; any other name, its
// percent escapes decoded first, is converted by libidn2, which is opened on
// first use.
[[nodiscard]] base::Result<std::string> asciiHost(std::string_view host);

}  // namespace transport
