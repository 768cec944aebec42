#!/usr/bin/env bash
# Checks that a cross-built Debian package (scripts/build-deb --arch) is as
# complete as the native one: the same files with the same modes, every file
# but the program byte for byte the same, a program for the target machine,
# the same control fields but Architecture and Installed-Size, and lintian
# clean at --pedantic.
#   check_cross_deb.sh <native .deb> <cross .deb> [architecture]
# The architecture defaults to arm64.
set -euo pipefail
native_deb=$1
cross_deb=$2
architecture=${3:-arm64}
# readelf's name of each architecture's machine.
declare -A elf_machine=([arm64]=AArch64 [armhf]=ARM [armel]=ARM [i386]='Intel 80386' [ppc64el]=PowerPC64
  [s390x]='IBM S/390' [riscv64]=RISC-V)
program=./usr/bin/pelkor
scratch=$(mktemp -d)
trap 'rm -rf "$scratch"' EXIT

failures=0
fail() {
  echo "FAIL: $*" >&2
  failures=$((failures + 1))
}

unpack() {  # <.deb> <name>
  mkdir "$scratch/$2"
  dpkg-deb -x "$1" "$scratch/$2/tree"
  # Mode, owner and path (with a link's target): sizes and times may differ.
  dpkg-deb -c "$1" |
    awk '{ line = $1 " " $2; for (i = 6; i <= NF; i++) line = line " " $i; print line }' |
    sort -k3 >"$scratch/$2.files"
  dpkg-deb -f "$1" | grep -Ev '^(Architecture|Installed-Size):' >"$scratch/$2.control"
}
unpack "$native_deb" native
unpack "$cross_deb" cross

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
if ! lintian --pedantic --fail-on error,warning,pedantic "$cross_deb" >"$scratch/lintian.log" 2>&1; then
  cat "$scratch/lintian.log" >&2
  fail "lintian --pedantic reports tags on $(basename "$cross_deb")"
fi

if [ "$failures" -ne 0 ]; then
  echo "$failures check(s) failed" >&2
  exit 1
fi
echo "$(basename "$cross_deb") holds what $(basename "$native_deb") holds"
