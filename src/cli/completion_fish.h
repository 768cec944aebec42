// The fish completion script.
#pragma once

#include <string>

#include "cli/completion_scripts.h"

namespace cli {

std::string fishScript(const ScriptParameters& parameters);

}  // namespace cli
