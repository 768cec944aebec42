// The PowerShell completion script.
#pragma once

#include <string>

#include "cli/completion_scripts.h"

namespace cli {

std::string powershellScript(const ScriptParameters& parameters);

}  // namespace cli
