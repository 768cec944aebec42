// The zsh completion script.
#pragma once

#include <string>

#include "cli/completion_scripts.h"

namespace cli {

std::string zshScript(const ScriptParameters& parameters);

}  // namespace cli
