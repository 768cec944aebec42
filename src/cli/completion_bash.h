// The bash completion script.
#pragma once

#include <string>

#include "cli/completion_scripts.h"

namespace cli {

std::string bashScript(const ScriptParameters& parameters);

}  // namespace cli
