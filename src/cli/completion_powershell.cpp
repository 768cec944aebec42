// The PowerShell completion script.
#include "cli/completion_powershell.h"

namespace cli {
namespace {

// With "tool ab c" and the cursor at 9, "ab" ends at 7 and counts as finished; "c" ends at 9, so
// it is left out of the loop and added once, as the word to complete. The `@()` wrappers keep
// `Count` and `[-1]` working on lists when the program prints one line or none. Extensions get a
// leading dot because `.Extension` includes it. A candidate without a description reuses its name,
// since CompletionResult rejects an empty tooltip. Keep the early returns ahead of the candidate
// loop: there the lines are extensions or a directory, not candidates.
constexpr std::string_view kPowerShell = R"script(# powershell completion for {{name}}
#
# Written by "{{name}} completion powershell".  Each time completion is asked
# for, the script runs
#     {{name}} {{request}} <words before the cursor> <word under the cursor>
# and reads one candidate per line ("text" or "text<TAB>description") and a
# last line ":<directive>".  Candidates become completion results as plain
# text, quoted when they hold characters PowerShell would read; nothing the
# program prints is ever run as code.

function __{{id}}_debug {
    if ($env:BASH_COMP_DEBUG_FILE) {
        "$args" | Out-File -Append -Encoding utf8 -FilePath "$env:BASH_COMP_DEBUG_FILE"
    }
}

function __{{id}}_quoted([string]$Text) {
    if ($Text -match '[\s''"`$(){}\[\]@;,|&<>#]') {
        return "'" + ($Text -replace "'", "''") + "'"
    }
    return $Text
}

Register-ArgumentCompleter -CommandName '{{name}}' -Native -ScriptBlock {
    param($WordToComplete, $CommandAst, $CursorPosition)

    $elements = @($CommandAst.CommandElements)
    $program = $elements[0].Extent.Text
    # The finished words: those that end before the cursor.
    $words = @()
    foreach ($element in ($elements | Select-Object -Skip 1)) {
        if ($element.Extent.EndOffset -lt $CursorPosition) { $words += $element.Extent.Text }
    }
    $words += $WordToComplete

    # Before 7.3, PowerShell drops empty arguments to programs; quoted, one arrives.
    if ($PSVersionTable.PSVersion -lt [version]'7.3' -or $PSNativeCommandArgumentPassing -eq 'Legacy') {
        $words = @($words | ForEach-Object { if ($_ -eq '') { '""' } else { $_ } })
    }
    __{{id}}_debug "{{name}}: asking: $words"
    $lines = @(& $program {{request}} @words 2>$null)

    $directive = 0
    if ($lines.Count -gt 0 -and $lines[-1] -match '^:(\d+)$') {
        $directive = [int]$Matches[1]
        $lines = @($lines | Select-Object -SkipLast 1)
    } else {
        __{{id}}_debug "{{name}}: no directive in the answer"
        $lines = @()
    }
    __{{id}}_debug "{{name}}: directive $directive, $($lines.Count) candidate(s)"

    if ($directive -band {{error}}) {
        # An empty string stops PowerShell from offering file names instead.
        return ''
    }
    if ($directive -band {{filterext}}) {
        $extensions = @($lines | ForEach-Object { '.' + $_ })
        Get-ChildItem -Path "$WordToComplete*" -ErrorAction SilentlyContinue |
            Where-Object { $_.PSIsContainer -or $extensions -contains $_.Extension } |
            ForEach-Object {
                $path = Resolve-Path -Relative -LiteralPath $_.FullName
                [System.Management.Automation.CompletionResult]::new((__{{id}}_quoted $path), $path, 'ProviderItem', $path)
            }
        return
    }
    if ($directive -band {{filterdirs}}) {
        $base = if ($lines.Count -gt 0 -and $lines[0]) { Join-Path $lines[0] $WordToComplete } else { $WordToComplete }
        Get-ChildItem -Directory -Path "$base*" -ErrorAction SilentlyContinue | ForEach-Object {
            $path = if ($lines.Count -gt 0 -and $lines[0]) { $_.Name } else { Resolve-Path -Relative -LiteralPath $_.FullName }
            [System.Management.Automation.CompletionResult]::new((__{{id}}_quoted $path), $path, 'ProviderContainer', $path)
        }
        return
    }

    $candidates = @()
    foreach ($line in $lines) {
        $name, $description = $line -split "`t", 2
        if (-not $name -or -not $name.StartsWith($WordToComplete, [System.StringComparison]::Ordinal)) { continue }
        if (-not $description) { $description = $name }
        $candidates += [pscustomobject]@{ Name = $name; Description = $description }
    }
    if (-not ($directive -band {{keeporder}})) {
        $candidates = @($candidates | Sort-Object -Property Name)
    }
    if ($candidates.Count -eq 0) {
        if ($directive -band {{nofile}}) { return '' }
        # Nothing returned: PowerShell completes file names itself.
        return
    }
    foreach ($candidate in $candidates) {
        $text = __{{id}}_quoted $candidate.Name
        # PowerShell adds no space after a completion, so {{nospace}} needs nothing here.
        [System.Management.Automation.CompletionResult]::new($text, $candidate.Name, 'ParameterValue', $candidate.Description)
    }
}
)script";

}  // namespace

// The rendered text depends on `parameters` and the directive constants alone, so equal input
// gives an equal script. "{{name}}" lands in `-CommandName`, which decides the command this
// completer answers for, and "{{id}}" in the helper function names, which keeps the helpers of two
// programs loaded in one session apart as long as their identifiers differ. Single braces, which
// PowerShell uses for blocks, are left alone, but new script code must not open two blocks as "{{"
// without a space: that would be taken for the start of a placeholder.
std::string powershellScript(const ScriptParameters& parameters) {
  return renderScript(kPowerShell, parameters);
}

}  // namespace cli
