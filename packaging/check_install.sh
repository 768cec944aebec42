#!/usr/bin/env bash
# Installs a built tree into a throwaway prefix and checks what a user gets:
# the program, a man page that renders cleanly and covers every flag, and
# completion scripts that are exactly the program's own and parse in their shell.
#   check_install.sh <build directory>
set -euo pipefail
build=$1
prefix=$(mktemp -d)
trap 'rm -rf "$prefix"' EXIT

failures=0
fail() {
  echo "FAIL: $*" >&2
  failures=$((failures + 1))
}

cmake --install "$build" --prefix "$prefix" >/dev/null

program="$prefix/bin/pelkor"
man_page="$prefix/share/man/man1/pelkor.1.gz"
declare -A completion=(
  [bash]="$prefix/share/bash-completion/completions/pelkor"
  [zsh]="$prefix/share/zsh/site-functions/_pelkor"
  [fish]="$prefix/share/fish/vendor_completions.d/pelkor.fish"
)

[ -x "$program" ] || fail "no executable $program"
[ -f "$man_page" ] || fail "no man page $man_page"
for shell in bash zsh fish; do
  [ -s "${completion[$shell]}" ] || fail "no $shell completion at ${completion[$shell]}"
done
files=(lib/systemd/system/pelkor-failure@.service libexec/pelkor/failure-notify)
# The Debian package build leaves the copyright file and the changelog to
# debhelper (-DPELKOR_INSTALL_DOCS=OFF).
if ! grep -q '^PELKOR_INSTALL_DOCS:BOOL=OFF$' "$build/CMakeCache.txt"; then
  files+=(share/doc/pelkor/copyright share/doc/pelkor/changelog.gz)
fi
for file in "${files[@]}"; do
  [ -s "$prefix/$file" ] || fail "no $prefix/$file"
done
[ "$failures" -eq 0 ] || exit 1

help=$("$program" --help </dev/null) || fail "installed program: --help failed"

# man-db reports groff's warnings (bad macros, unbreakable lines) on standard error.
rendered=$(LC_ALL=C.UTF-8 MANWIDTH=80 man --warnings -l "$man_page" 2>"$prefix/man.err") ||
  fail "man -l failed"
if [ -s "$prefix/man.err" ]; then
  fail "man -l warned:"
  cat "$prefix/man.err" >&2
fi
# Every flag that --help lists must be documented.
# shellcheck disable=SC2013  # flags are single words
for flag in $(grep -o -- '--[a-z][a-z-]*' <<<"$help" | sort -u); do
  grep -q -- "$flag" <<<"$rendered" || fail "man page does not mention $flag"
done
# The sections in the order man-pages(7) gives them.
order=$(grep -E '^[A-Z][A-Z ]+$' <<<"$rendered" | tr '\n' '|')
[ "$order" = "NAME|SYNOPSIS|DESCRIPTION|OPTIONS|EXIT STATUS|ENVIRONMENT|FILES|NOTES|EXAMPLES|SEE ALSO|" ] ||
  fail "man page sections out of order: $order"
# Every variable the program reads has its entry under ENVIRONMENT.
environment=$(sed -n '/^ENVIRONMENT$/,/^FILES$/p' <<<"$rendered")
for variable in PELKOR_CONFIG PELKOR_SERVER_URL PELKOR_TOPIC PELKOR_TOKEN SSL_CERT_FILE SSL_CERT_DIR \
  https_proxy no_proxy XDG_CONFIG_HOME HOME BASH_COMP_DEBUG_FILE; do
  grep -Eq "^ {7}(.*, )?$variable(,|$| )" <<<"$environment" || fail "ENVIRONMENT has no entry for $variable"
done
grep -q '/etc/pelkor/failure.json' <<<"$rendered" || fail "man page does not name the failure hook's settings"

# The installed scripts must be what the installed program writes now, not a
# stale copy, and each must at least parse in its own shell.
for shell in bash zsh fish; do
  if ! cmp -s "${completion[$shell]}" <("$program" completion "$shell" </dev/null); then
    fail "$shell completion differs from 'pelkor completion $shell'"
  fi
done
bash -n "${completion[bash]}" || fail "bash cannot parse the bash completion"
zsh -n "${completion[zsh]}" || fail "zsh cannot parse the zsh completion"
fish --no-execute "${completion[fish]}" || fail "fish cannot parse the fish completion"

if [ "$failures" -ne 0 ]; then
  echo "$failures check(s) failed" >&2
  exit 1
fi
echo "installed tree is complete"
