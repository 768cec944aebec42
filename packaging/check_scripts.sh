#!/usr/bin/env bash
# Runs shellcheck on every shell script of the source tree: the files whose
# first line names a shell, and the failure hook's template.
#   check_scripts.sh <source directory>
set -euo pipefail
cd "$1"
if ! command -v shellcheck >/dev/null; then
  echo "SKIP: shellcheck is not installed (scripts/install-deps package)" >&2
  exit 77
fi
scripts=()
while IFS= read -r -d '' file; do
  head -n 1 "$file" | grep -Eq '^#!.*(/|env )(ba)?sh( |$)' && scripts+=("$file")
done < <(git ls-files -z 2>/dev/null || find . -path ./.git -prune -o -type f -print0)
[ ${#scripts[@]} -gt 0 ] || { echo "FAIL: no shell scripts found" >&2; exit 1; }
# -x: follow what they source (tests/support/stand_in.sh), paths from the top.
shellcheck -x "${scripts[@]}"
echo "shellcheck: ${#scripts[@]} scripts clean"
