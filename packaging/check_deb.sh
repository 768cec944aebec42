#!/usr/bin/env bash
# Builds the Debian package of a built tree with cpack, into a throwaway
# directory, and checks its control fields and its file list.
#   check_deb.sh <build directory>
set -euo pipefail
build=$1
scratch=$(mktemp -d)
trap 'rm -rf "$scratch"' EXIT

failures=0
fail() {
  echo "FAIL: $*" >&2
  failures=$((failures + 1))
}

cpack --config "$build/CPackConfig.cmake" -B "$scratch" >"$scratch/cpack.log" 2>&1 || {
  cat "$scratch/cpack.log" >&2
  exit 1
}
packages=("$scratch"/pelkor_*.deb)
if [ ${#packages[@]} -ne 1 ] || [ ! -f "${packages[0]}" ]; then
  echo "FAIL: expected one pelkor_*.deb in $scratch" >&2
  ls -l "$scratch" >&2
  exit 1
fi
deb=${packages[0]}

depends=$(dpkg-deb -f "$deb" Depends)
# libcurl and libidn2 are loaded at run time, so nothing but this field makes apt install them.
for needed in libcurl4 libidn2-0 ca-certificates libc6; do
  grep -Eq "(^|, )$needed( |,|$)" <<<"$depends" || fail "Depends lacks $needed: $depends"
done
[ "$(dpkg-deb -f "$deb" Architecture)" = "$(dpkg --print-architecture)" ] ||
  fail "Architecture is $(dpkg-deb -f "$deb" Architecture)"
[ -n "$(dpkg-deb -f "$deb" Maintainer)" ] || fail "no Maintainer"
[ -n "$(dpkg-deb -f "$deb" Description)" ] || fail "no Description"

contents=$(dpkg-deb -c "$deb")
for path in ./usr/bin/pelkor ./usr/share/man/man1/pelkor.1.gz \
  ./usr/share/bash-completion/completions/pelkor ./usr/share/zsh/vendor-completions/_pelkor \
  ./usr/share/fish/vendor_completions.d/pelkor.fish; do
  grep -q " $path\$" <<<"$contents" || fail "package lacks $path"
done
grep -Eq '^-rwxr-xr-x root/root .* \./usr/bin/pelkor$' <<<"$contents" ||
  fail "pelkor is not an executable owned by root: $(grep ' ./usr/bin/pelkor$' <<<"$contents")"

if [ "$failures" -ne 0 ]; then
  echo "$failures check(s) failed" >&2
  exit 1
fi
echo "$(basename "$deb") is complete"
