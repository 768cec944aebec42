#!/usr/bin/env bash
# Builds the Debian packages of a native and a cross-built tree with cpack and
# checks that the cross one is as complete as the native one: the same files
# with the same modes, every file but the program byte for byte the same, a
# program for the target machine, the same control fields but Architecture and
# Installed-Size, and no lintian error or warning.
#   check_cross_deb.sh <native build directory> <cross build directory> [architecture]
# The architecture defaults to arm64.
set -euo pipefail
native_build=$1
cross_build=$2
architecture=${3:-arm64}
declare -A elf_machine=([arm64]=AArch64)
program=./usr/bin/pelkor
scratch=$(mktemp -d)
trap 'rm -rf "$scratch"' EXIT

failures=0
fail() {
  echo "FAIL: $*" >&2
  failures=$((failures + 1))
}

build_package() {  # <build directory> <name>
  mkdir "$scratch/$2"
  cpack --config "$1/CPackConfig.cmake" -B "$scratch/$2" >"$scratch/$2.log" 2>&1 || {
    cat "$scratch/$2.log" >&2
    exit 1
  }
  local packages=("$scratch/$2"/pelkor_*.deb)
  if [ ${#packages[@]} -ne 1 ] || [ ! -f "${packages[0]}" ]; then
    echo "FAIL: expected one pelkor_*.deb from $1" >&2
    exit 1
  fi
  dpkg-deb -x "${packages[0]}" "$scratch/$2/tree"
  # Mode, owner and path (with a link's target): sizes and times may differ.
  dpkg-deb -c "${packages[0]}" |
    awk '{ line = $1 " " $2; for (i = 6; i <= NF; i++) line = line " " $i; print line }' |
    sort -k3 >"$scratch/$2.files"
  dpkg-deb -f "${packages[0]}" | grep -Ev '^(Architecture|Installed-Size):' >"$scratch/$2.control"
  echo "${packages[0]}"
}
native_deb=$(build_package "$native_build" native)
cross_deb=$(build_package "$cross_build" cross)

[ "$(dpkg-deb -f "$cross_deb" Architecture)" = "$architecture" ] ||
  fail "Architecture is $(dpkg-deb -f "$cross_deb" Architecture), not $architecture"
# Depends first: the field that most often drifts between the two builds.
[ "$(dpkg-deb -f "$cross_deb" Depends)" = "$(dpkg-deb -f "$native_deb" Depends)" ] ||
  fail "Depends differ: native '$(dpkg-deb -f "$native_deb" Depends)', $architecture '$(dpkg-deb -f "$cross_deb" Depends)'"
diff -u --label native --label "$architecture" "$scratch/native.control" "$scratch/cross.control" >&2 ||
  fail "control fields differ"

diff -u --label native --label "$architecture" "$scratch/native.files" "$scratch/cross.files" >&2 ||
  fail "file lists differ"
while read -r _ _ path; do
  if [ "$path" = "$program" ] || [ ! -f "$scratch/native/tree/$path" ]; then continue; fi
  if [ ! -f "$scratch/cross/tree/$path" ]; then
    fail "$path is missing"
  elif ! cmp -s "$scratch/native/tree/$path" "$scratch/cross/tree/$path"; then
    fail "$path differs from the native package's"
  fi
done <"$scratch/native.files"
machine=${elf_machine[$architecture]:-$architecture}
readelf -h "$scratch/cross/tree/$program" 2>/dev/null | grep -Eq "Machine: +$machine\$" ||
  fail "$program is not a $machine program"

# lintian warns on standard error when run as root, as CI does.
if ! lintian --fail-on error,warning "$cross_deb" 2>"$scratch/lintian.err"; then
  cat "$scratch/lintian.err" >&2
  fail "lintian reports errors or warnings on $(basename "$cross_deb")"
fi

if [ "$failures" -ne 0 ]; then
  echo "$failures check(s) failed" >&2
  exit 1
fi
echo "$(basename "$cross_deb") holds what $(basename "$native_deb") holds"
