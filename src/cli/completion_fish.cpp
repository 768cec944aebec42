// The fish completion script.
#include "cli/completion_fish.h"

namespace cli {
namespace {

// The raw string needs its "script" delimiter because the text contains `)"`, which would end a
// plain one. Both `complete` entries call `_prepare`: the first asks the program and sets
// `_fresh`, the second finds the same line and clears it, so the next pass asks again. The order
// test must follow that step and precede the reset of `_results`, or the rejected entry would wipe
// the accepted one's candidates. In `_paths`, base "src/" has length 4, so "src/main" is cut from
// character 5 and shown as "main/".
constexpr std::string_view kFish = R"script(# fish completion for {{name}}
#
# Written by "{{name}} completion fish".  Each time completion is asked for,
# the script runs
#     {{name}} {{request}} <words before the cursor> <word under the cursor>
# and reads one candidate per line ("text" or "text<TAB>description") and a
# last line ":<directive>".  Candidates are handed to fish as plain values;
# nothing the program prints is ever run as shell code.

function __{{id}}_debug
    if test -n "$BASH_COMP_DEBUG_FILE"
        printf '%s\n' "$argv" >>"$BASH_COMP_DEBUG_FILE"
    end
end

function __{{id}}_has_bit --argument-names bit
    test (math "bitand($__{{id}}_directive, $bit)") -ne 0
end

# Asks the program and keeps its answer in __{{id}}_directive and
# __{{id}}_lines.
function __{{id}}_ask
    set -l words (commandline -opc)
    set -l current (commandline -ct)
    set -l program $words[1]
    set -e words[1]
    set program (string replace -r -- '^~/' "$HOME/" $program)
    __{{id}}_debug "{{name}}: asking: $words $current"

    set -l output ($program {{request}} $words "$current" 2>/dev/null)
    set -g __{{id}}_directive 0
    set -g __{{id}}_lines
    if string match -qr -- '^:[0-9]+$' "$output[-1]"
        set -g __{{id}}_directive (string sub -s 2 -- $output[-1])
        set -e output[-1]
        set -g __{{id}}_lines $output
    else
        __{{id}}_debug "{{name}}: no directive in the answer"
    end
    __{{id}}_debug "{{name}}: directive $__{{id}}_directive, "(count $__{{id}}_lines)" candidate(s)"
end

# Paths below the word being completed: directories, and with extensions
# given, files that end in one of them.
function __{{id}}_paths --argument-names base kind
    set -l current (commandline -ct)
    set -l extensions $argv[3..-1]
    for path in $base$current*
        set -l shown (string sub -s (math (string length -- "$base") + 1) -- $path)
        if test -d "$path"
            printf '%s/\n' $shown
        else if test "$kind" = files
            for extension in $extensions
                if string match -qr -- '\.'(string escape --style=regex -- $extension)'$' $path
                    printf '%s\n' $shown
                    break
                end
            end
        end
    end
end

# Fills __{{id}}_results.  Succeeds when they should be offered in place of
# fish's own file names, and the wanted order is the one asked for.
function __{{id}}_prepare --argument-names order
    # Both entries below ask in the same completion pass; the program is
    # run once and its answer reused by the second.
    set -l line (commandline -cp)
    if set -q __{{id}}_fresh; and test "$__{{id}}_line" = "$line"
        set -e __{{id}}_fresh
    else
        set -g __{{id}}_line $line
        set -g __{{id}}_fresh 1
        __{{id}}_ask
    end

    set -l keep sorted
    __{{id}}_has_bit {{keeporder}}; and set keep ordered
    test "$keep" = "$order"; or return 1

    set -g __{{id}}_results
    if __{{id}}_has_bit {{error}}
        return 0
    end
    if __{{id}}_has_bit {{filterext}}
        set -g __{{id}}_results (__{{id}}_paths '' files $__{{id}}_lines)
        return 0
    end
    if __{{id}}_has_bit {{filterdirs}}
        set -l base ''
        test -n "$__{{id}}_lines[1]"; and set base (string trim -r -c / -- $__{{id}}_lines[1])/
        set -g __{{id}}_results (__{{id}}_paths $base directories)
        return 0
    end

    set -l current (commandline -ct)
    set -l matching
    for line in $__{{id}}_lines
        set -l value (string split -m 1 \t -- $line)[1]
        if test (string sub -l (string length -- "$current") -- $value) = "$current"
            set -a matching $line
        end
    end
    set -g __{{id}}_results $matching
    if __{{id}}_has_bit {{nospace}}; and test (count $matching) -eq 1
        # fish puts a space after a single candidate; a second one that
        # only extends it keeps the cursor on the word.
        set -l value (string split -m 1 \t -- $matching[1])[1]
        set -g __{{id}}_results $matching "$value."
    end
    test (count $__{{id}}_results) -gt 0; or __{{id}}_has_bit {{nofile}}
end

complete -c {{name}} -e
complete -c {{name}} -f -n '__{{id}}_prepare sorted' -a '$__{{id}}_results'
complete -c {{name}} -f -k -n '__{{id}}_prepare ordered' -a '$__{{id}}_results'
)script";

}  // namespace

// For a program "my-tool" with identifier "my_tool", the functions come out as `__my_tool_ask` and
// so on, while the `complete -c` lines keep "my-tool", the name fish matches commands by. The
// directive placeholders become decimal numbers that `_has_bit` passes to `bitand`, so script and
// program agree on the bits when built together; a script saved earlier keeps the old ones. If the
// answer has no directive line, the script falls back to directive 0 and no candidates, `_prepare`
// fails for both entries, and fish offers its own file names.
std::string fishScript(const ScriptParameters& parameters) { return renderScript(kFish, parameters); }

}  // namespace cli
