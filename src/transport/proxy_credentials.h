// The user names and passwords that proxy variables carry, so that a trace
// can hide them wherever they turn up: libcurl quotes a variable it refuses
// whole in its error text.
#pragma once

#include <string>
#include <vector>

#include "base/environment.h"

namespace ntfy {

// Of every proxy variable set, whether or not libcurl would use it or could
// parse it: the text between the scheme and the last "@", and the user name
// and the password in it.  Empty parts are left out.
std::vector<std::string> proxyCredentials(const base::EnvironmentLookup& environment);

}  // namespace ntfy
