#!/usr/bin/env bash
# Builds the Debian package of a built tree with cpack, into a throwaway
# directory, and checks its control fields, its file list, that a second
# build gives the same bytes, lintian, and the binary's hardening.
#   check_deb.sh <build directory> [hardened|not-hardened]
set -euo pipefail
build=$1
hardening=${2:-hardened}
scratch=$(mktemp -d)
trap 'rm -rf "$scratch"' EXIT

failures=0
missing=()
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
# libcurl and libidn2 are loaded at run time, so nothing but this field makes
# apt install them, and libcurl only in a version that has every option the
# program sets.
for needed in 'libcurl4 \(>= 7\.87\.0\)' libidn2-0 ca-certificates libc6; do
  grep -Eq "(^|, )$needed( |,|$)" <<<"$depends" || fail "Depends lacks $needed: $depends"
done
[ "$(dpkg-deb -f "$deb" Homepage)" != "" ] || fail "no Homepage"
[ "$(dpkg-deb -f "$deb" Architecture)" = "$(dpkg --print-architecture)" ] ||
  fail "Architecture is $(dpkg-deb -f "$deb" Architecture)"
[ -n "$(dpkg-deb -f "$deb" Maintainer)" ] || fail "no Maintainer"
# The version the man page names is the package's, and so is the file's name.
version=$(dpkg-deb -f "$deb" Version)
footer=$(dpkg-deb --fsys-tarfile "$deb" | tar -xOf - ./usr/share/man/man1/pelkor.1.gz | gzip -dc |
  sed -n 's/^\.TH PELKOR 1 [^ ]* "pelkor \(.*\)" "User Commands"$/\1/p')
[ "$footer" = "$version" ] || fail "man page footer names version '$footer', the package '$version'"
[ "$(basename "$deb")" = "pelkor_${version}_$(dpkg-deb -f "$deb" Architecture).deb" ] ||
  fail "package file $(basename "$deb") for version $version"
[ -n "$(dpkg-deb -f "$deb" Description)" ] || fail "no Description"

contents=$(dpkg-deb -c "$deb")
for path in ./usr/bin/pelkor ./usr/share/man/man1/pelkor.1.gz \
  ./usr/share/bash-completion/completions/pelkor ./usr/share/zsh/vendor-completions/_pelkor \
  ./usr/share/fish/vendor_completions.d/pelkor.fish ./usr/share/doc/pelkor/copyright \
  ./usr/share/doc/pelkor/changelog.gz ./usr/lib/systemd/system/pelkor-failure@.service \
  ./usr/libexec/pelkor/failure-notify; do
  grep -q " $path\$" <<<"$contents" || fail "package lacks $path"
done
grep -Eq '^-rwxr-xr-x root/root .* \./usr/bin/pelkor$' <<<"$contents" ||
  fail "pelkor is not an executable owned by root: $(grep ' ./usr/bin/pelkor$' <<<"$contents")"

# Reproducible: a second package of the same tree is the same file.
mkdir "$scratch/again"
cpack --config "$build/CPackConfig.cmake" -B "$scratch/again" >"$scratch/cpack.log" 2>&1 || {
  cat "$scratch/cpack.log" >&2
  exit 1
}
cmp -s "$deb" "$scratch/again/$(basename "$deb")" || fail "a second cpack run gave a different package"

if command -v lintian >/dev/null; then
  lintian --fail-on error,warning "$deb" >"$scratch/lintian.log" 2>&1 || {
    fail "lintian reports errors or warnings:"
    cat "$scratch/lintian.log" >&2
  }
else
  missing+=(lintian)
fi

if [ "$hardening" != hardened ]; then
  echo "not checking the hardening of a sanitizer or unoptimised build"
elif command -v hardening-check >/dev/null; then
  dpkg-deb -x "$deb" "$scratch/root"
  skip=()
  # Control-flow protection needs every object marked, the C library's start
  # files too; where the system's own lack the marking no program can have it.
  start_files=$(gcc -print-file-name=Scrt1.o)
  if ! readelf -n "$start_files" | grep -q 'IBT'; then
    skip+=(--nocfprotection)
  fi
  # Newer hardening-check (Debian 13) asks every binary for Arm's branch
  # protection, which no other architecture has: Debian's own amd64 binaries
  # fail it too.  Asked only of an Arm binary.
  if [[ $(hardening-check --help 2>&1) == *--nobranchprotection* ]] &&
    [ "$(dpkg-deb -f "$deb" Architecture)" != arm64 ]; then
    skip+=(--nobranchprotection)
  fi
  # "No fortified function" only means that the compiler proved every call
  # safe or saw none it could check; that the flag was in effect for every
  # source of the program is what counts.
  if [ -f "$build/compile_commands.json" ] &&
    ! grep '"command"' "$build/compile_commands.json" | grep -E -- '-c [^ ]*/src/[^ ]*\.cpp' | grep -qv -- '-D_FORTIFY_SOURCE=[23]'; then
    skip+=(--nofortify)
  fi
  hardening-check "${skip[@]}" "$scratch/root/usr/bin/pelkor" >"$scratch/hardening.log" 2>&1 || {
    fail "hardening-check ${skip[*]}:"
    cat "$scratch/hardening.log" >&2
  }
else
  missing+=(hardening-check)
fi

# The failure hook's unit runs on every failure of the services that name it:
# systemd's own review of its sandbox must rate it "OK" (exposure at most 2.0;
# the threshold counts tenths).
if command -v systemd-analyze >/dev/null; then
  mkdir -p "$scratch/unit-root"
  dpkg-deb -x "$deb" "$scratch/unit-root"
  systemd-analyze security --offline=true --threshold=20 --root="$scratch/unit-root" \
    pelkor-failure@backup.service >"$scratch/security.log" 2>&1 || {
    fail "systemd-analyze security rates the failure hook's unit above 2.0:"
    grep -E '^✗|Overall exposure' "$scratch/security.log" >&2 || cat "$scratch/security.log" >&2
  }
else
  missing+=(systemd-analyze)
fi

if [ "$failures" -ne 0 ]; then
  echo "$failures check(s) failed" >&2
  exit 1
fi
if [ ${#missing[@]} -ne 0 ]; then
  echo "SKIP: not installed: ${missing[*]} (scripts/install-deps package); the other checks passed" >&2
  exit 77
fi
echo "$(basename "$deb") is complete"
