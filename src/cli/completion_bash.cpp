// The bash completion script.
#include "cli/completion_bash.h"

namespace cli {
namespace {

// The raw string needs its "script" delimiter: the text holds `candidate(s)"`, where a plain R"(
// string would end. In the script, the error bit returns before anything is offered, nospace and
// keeporder only adjust options and go on, and the two filter bits take over and return. An answer
// without a final directive line loses all its lines and counts as 0, so file names are offered.
// Descriptions appear only while bash lists several names: for "bash" and "powershell" the width
// is 10, so both descriptions start in the same column. Otherwise each name is inserted quoted by
// %q.
constexpr std::string_view kBash =
    R"script(# bash completion for {{name}}                              -*- shell-script -*-
#
# Written by "{{name}} completion bash".  Each time completion is asked for,
# the script runs
#     {{name}} {{request}} <words before the cursor> <word under the cursor>
# and reads one candidate per line ("text" or "text<TAB>description") and a
# last line ":<directive>".  Candidates are compared and offered as plain
# text; nothing the program prints is ever run as shell code.

__{{id}}_debug() {
    if [[ -n ${BASH_COMP_DEBUG_FILE-} ]]; then
        printf '%s\n' "$*" >>"$BASH_COMP_DEBUG_FILE"
    fi
}

# Files below the word being completed that end in one of the extensions
# given as arguments, and directories to descend into.
__{{id}}_files_with_extensions() {
    local path extension
    local -a found=()
    mapfile -t found < <(compgen -f -- "$cur")
    for path in "${found[@]}"; do
        if [[ -d $path ]]; then
            COMPREPLY+=("$path")
            continue
        fi
        for extension in "$@"; do
            if [[ $path == *."$extension" ]]; then
                COMPREPLY+=("$path")
                break
            fi
        done
    done
    compopt -o filenames 2>/dev/null
}

# Directory names: below the one given, or below the current directory.
__{{id}}_directories() {
    local base=$1
    if [[ -z $base ]] && declare -F _filedir >/dev/null; then
        _filedir -d
        return
    fi
    if [[ -n $base ]]; then
        mapfile -t COMPREPLY < <(cd -- "$base" 2>/dev/null && compgen -d -- "$cur")
    else
        mapfile -t COMPREPLY < <(compgen -d -- "$cur")
    fi
    compopt -o filenames 2>/dev/null
}

# Offers the candidates that begin with the word.  When bash lists
# several, each shows its description beside it.
__{{id}}_offer() {
    local line name description width=0
    local -a names=() descriptions=()
    for line in "$@"; do
        name=${line%%$'\t'*}
        [[ $name == "$cur"* ]] || continue
        description=
        [[ $line == *$'\t'* ]] && description=${line#*$'\t'}
        names+=("$name")
        descriptions+=("$description")
        ((${#name} > width)) && width=${#name}
    done
    local listing=0 i
    # 63 and 33: bash only lists the candidates, it does not insert one.
    if ((${#names[@]} > 1)) && [[ ${COMP_TYPE-} == 63 || ${COMP_TYPE-} == 33 ]]; then
        listing=1
    fi
    for i in "${!names[@]}"; do
        if ((listing)) && [[ -n ${descriptions[i]} ]]; then
            printf -v line '%-*s  (%s)' "$width" "${names[i]}" "${descriptions[i]}"
            COMPREPLY+=("$line")
        else
            printf -v line '%q' "${names[i]}"
            COMPREPLY+=("$line")
        fi
    done
}

_{{id}}_completion() {
    local cur prev words cword
    COMPREPLY=()
    if declare -F _init_completion >/dev/null; then
        # Keep "--flag=value" and "a:b" as one word each.
        _init_completion -n =: || return
    else
        cur=${COMP_WORDS[COMP_CWORD]}
        words=("${COMP_WORDS[@]}")
        cword=$COMP_CWORD
    fi

    local program=${words[0]}
    if [[ $program == "~/"* ]]; then
        program=$HOME/${program:2}
    fi
    local -a request=("${words[@]:1:cword-1}" "$cur")
    __{{id}}_debug "{{name}}: asking: ${request[*]}"

    local output
    output=$("$program" {{request}} "${request[@]}" 2>/dev/null)
    local -a lines=()
    mapfile -t lines <<<"$output"

    local directive last=${lines[${#lines[@]}-1]-}
    if [[ $last =~ ^:([0-9]+)$ ]]; then
        directive=${BASH_REMATCH[1]}
        unset 'lines[${#lines[@]}-1]'
    else
        # Not an answer this script understands: offer the shell's default.
        __{{id}}_debug "{{name}}: no directive in the answer"
        lines=()
        directive=0
    fi
    __{{id}}_debug "{{name}}: directive $directive, ${#lines[@]} candidate(s)"

    if ((directive & {{error}})); then
        return
    fi
    if ((directive & {{nospace}})); then
        compopt -o nospace 2>/dev/null
    fi
    if ((directive & {{keeporder}})); then
        compopt -o nosort 2>/dev/null
    fi
    if ((directive & {{filterext}})); then
        __{{id}}_files_with_extensions "${lines[@]}"
        return
    fi
    if ((directive & {{filterdirs}})); then
        __{{id}}_directories "${lines[0]-}"
        return
    fi

    __{{id}}_offer "${lines[@]}"
    if ((${#COMPREPLY[@]} == 0)) && ! ((directive & {{nofile}})); then
        if declare -F _filedir >/dev/null; then
            _filedir
        else
            mapfile -t COMPREPLY < <(compgen -f -- "$cur")
            compopt -o filenames 2>/dev/null
        fi
    fi
    if declare -F __ltrim_colon_completions >/dev/null; then
        __ltrim_colon_completions "$cur"
    fi
}

complete -F _{{id}}_completion {{name}}

# ex: filetype=sh
)script";

}  // namespace

// Fills the double-brace marks of the template from the parameters. For "pelkor completion ba"
// with the cursor on the last word, cword is 2, so the script's slice takes one word after the
// program, "completion", and then adds "ba". The quotes around $cur matter: an empty word under
// the cursor must still be sent, because runRequest takes the last argument as the current word
// and would otherwise take the word before it. The request word in the parameters decides which
// kind of answer is asked for; the script reads lines with or without a tab.
std::string bashScript(const ScriptParameters& parameters) { return renderScript(kBash, parameters); }

}  // namespace cli
