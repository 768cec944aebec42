// The zsh completion script.
#include "cli/completion_zsh.h"

namespace cli {
namespace {

// Holds the zsh completion script as a template and renders it for one program. The script strips
// the quoting from the words, runs the program with the request word and splits the output into
// lines. A last line that is not a colon and a number discards the lines and leaves directive 0,
// which leads to file names. The error bit is tested first, then the two filter bits, which read
// the lines as extensions or as a directory; only after these do lines become candidates. File
// names follow when _describe adds no match, unless nofile is set.
constexpr std::string_view kZsh = R"script(#compdef {{name}}
# zsh completion for {{name}}
#
# Written by "{{name}} completion zsh".  Each time completion is asked for,
# the script runs
#     {{name}} {{request}} <words before the cursor> <word under the cursor>
# and reads one candidate per line ("text" or "text<TAB>description") and a
# last line ":<directive>".  Candidates go to compadd as plain text; nothing
# the program prints is ever run as shell code.

__{{id}}_debug() {
  local file=${BASH_COMP_DEBUG_FILE-}
  if [[ -n $file ]]; then
    print -r -- "$*" >>"$file"
  fi
}

_{{id}}() {
  local program=${(Q)words[1]}
  if [[ $program == '~/'* ]]; then
    program=$HOME/${program#'~/'}
  fi
  local -a request
  request=("${(@Q)words[2,CURRENT-1]}" "${(Q)PREFIX}")
  __{{id}}_debug "{{name}}: asking: ${request[*]}"

  local output
  output=$("$program" {{request}} "${request[@]}" 2>/dev/null)
  local -a lines
  lines=("${(@f)output}")

  local -i directive=0
  if [[ ${lines[-1]-} =~ '^:([0-9]+)$' ]]; then
    directive=${match[1]}
    lines[-1]=()
  else
    # Not an answer this script understands: offer the shell's default.
    __{{id}}_debug "{{name}}: no directive in the answer"
    lines=()
  fi
  __{{id}}_debug "{{name}}: directive $directive, ${#lines} candidate(s)"

  if (( directive & {{error}} )); then
    return 1
  fi
  if (( directive & {{filterext}} )); then
    local -a patterns
    local extension
    for extension in "${lines[@]}"; do
      patterns+=("*.${(b)extension}")
    done
    _files -g "(${(j:|:)patterns})"
    return
  fi
  if (( directive & {{filterdirs}} )); then
    if [[ -n ${lines[1]-} ]]; then
      _files -W "${lines[1]}" -/
    else
      _files -/
    fi
    return
  fi

  local -a described options
  local line value
  for line in "${lines[@]}"; do
    [[ -n $line ]] || continue
    value=${line%%$'\t'*}
    # _describe splits "value:description" at the first unescaped colon.
    value=${value//:/\\:}
    if [[ $line == *$'\t'* ]]; then
      described+=("$value:${line#*$'\t'}")
    else
      described+=("$value")
    fi
  done
  if (( directive & {{nospace}} )); then
    options+=(-S '')
  fi
  if (( ${#described} )); then
    if (( directive & {{keeporder}} )); then
      _describe -V '{{name}} completions' described "${options[@]}" && return
    else
      _describe '{{name}} completions' described "${options[@]}" && return
    fi
  fi
  if (( ! (directive & {{nofile}}) )); then
    _files
  fi
}

# Loaded from a file on the function path, the file is the function itself;
# loaded with "source", it registers the function.
if [[ ${zsh_eval_context[-1]-} == loadautofunc ]]; then
  _{{id}} "$@"
else
  compdef _{{id}} {{name}}
fi
)script";

}  // namespace

// The template still holds its double-brace marks here, the directive bits among them, so a mark
// added to the script has to be one that renderScript fills in from the parameters.
std::string zshScript(const ScriptParameters& parameters) { return renderScript(kZsh, parameters); }

}  // namespace cli
