// What the four completion scripts share.  Each runs the program with the
// request word and the words of the line, reads the candidate lines and the
// closing ":<directive>" line, and offers the candidates as the directive says.
#pragma once

#include <string>
#include <string_view>

namespace cli {

struct ScriptParameters {
  std::string name;         // the program as the shell knows it
  std::string identifier;   // the name with "-" and ":" made "_", for function names
  std::string requestWord;  // which request the script sends
};

// Fills "{{name}}", "{{id}}", "{{request}}" and the directive bits
// ("{{error}}", "{{nospace}}", "{{nofile}}", "{{filterext}}",
// "{{filterdirs}}", "{{keeporder}}") into a script template.
std::string renderScript(std::string_view text, const ScriptParameters& parameters);

}  // namespace cli
