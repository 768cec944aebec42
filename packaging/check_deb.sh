#!/usr/bin/env bash
# Checks the Debian package that scripts/build-deb made: its control fields,
# that it holds exactly the files the install puts below /usr and no
# maintainer scripts, lintian at --pedantic on the source and the binary
# package, the program's hardening, and systemd's review of the failure hook.
#   check_deb.sh <scripts/build-deb output directory>
set -euo pipefail
# shellcheck source=packaging/hardening_skips.sh
source "$(dirname "$0")/hardening_skips.sh"
out=$1
scratch=$(mktemp -d)
trap 'rm -rf "$scratch"' EXIT

failures=0
fail() {
  echo "FAIL: $*" >&2
  failures=$((failures + 1))
}

version=$(cat "$out/version")
architecture=$(dpkg --print-architecture)
deb="$out/pelkor_${version}_$architecture.deb"
changes="$out/pelkor_${version}_$architecture.changes"
[ -f "$deb" ] || { echo "FAIL: no $deb" >&2; exit 1; }

depends=$(dpkg-deb -f "$deb" Depends)
# libcurl and libidn2 are loaded at run time, so nothing but this field makes
# apt install them, and libcurl only in a version that has every option the
# program sets, under either of its names (Debian 13 has only libcurl4t64 on
# 32-bit architectures, Debian 12 only libcurl4); the C library is
# dpkg-shlibdeps' (the C++ runtime is linked in).
sorted=$(tr ',' '\n' <<<"$depends" | sed 's/^ *//' | sed -E 's/^libc6 \(>= [0-9.]+\)$/libc6 (>= *)/' | sort | paste -sd ,)
[ "$sorted" = "ca-certificates,libc6 (>= *),libcurl4t64 (>= 7.87.0) | libcurl4 (>= 7.87.0),libidn2-0,libseccomp2" ] ||
  fail "Depends is not libc6, libcurl4t64 (>= 7.87.0) | libcurl4 (>= 7.87.0), libidn2-0, libseccomp2 and ca-certificates: $depends"
[ "$(dpkg-deb -f "$deb" Version)" = "$version" ] || fail "Version is $(dpkg-deb -f "$deb" Version), not $version"
[ "$(dpkg-deb -f "$deb" Architecture)" = "$architecture" ] ||
  fail "Architecture is $(dpkg-deb -f "$deb" Architecture)"
for field in Maintainer Homepage Description Section Priority; do
  [ -n "$(dpkg-deb -f "$deb" "$field")" ] || fail "no $field"
done
for field in Pre-Depends Recommends Conflicts Breaks Replaces Provides; do
  [ -z "$(dpkg-deb -f "$deb" "$field")" ] || fail "unexpected $field: $(dpkg-deb -f "$deb" "$field")"
done
# The man page names the package's version.
footer=$(dpkg-deb --fsys-tarfile "$deb" | tar -xOf - ./usr/share/man/man1/pelkor.1.gz | gzip -dc |
  sed -n 's/^\.TH PELKOR 1 [^ ]* "pelkor \(.*\)" "User Commands"$/\1/p')
[ "$footer" = "$version" ] || fail "man page footer names version '$footer', the package '$version'"

# Exactly these files, with these modes and owners; no maintainer scripts.
dpkg-deb -c "$deb" | awk '$1 !~ /^d/ { print $1, $2, $6 }' | sort -k3 >"$scratch/files"
cat >"$scratch/expected" <<'END'
-rwxr-xr-x root/root ./usr/bin/pelkor
-rw-r--r-- root/root ./usr/lib/systemd/system/pelkor-failure@.service
-rwxr-xr-x root/root ./usr/libexec/pelkor/failure-notify
-rw-r--r-- root/root ./usr/share/bash-completion/completions/pelkor
-rw-r--r-- root/root ./usr/share/doc/pelkor/changelog.gz
-rw-r--r-- root/root ./usr/share/doc/pelkor/copyright
-rw-r--r-- root/root ./usr/share/fish/vendor_completions.d/pelkor.fish
-rw-r--r-- root/root ./usr/share/man/man1/pelkor.1.gz
-rw-r--r-- root/root ./usr/share/zsh/vendor-completions/_pelkor
END
diff -u --label expected --label package "$scratch/expected" "$scratch/files" >&2 || fail "the package's files differ"
dpkg-deb -e "$deb" "$scratch/control"
scripts=$(find "$scratch/control" -type f ! -name control ! -name md5sums -printf '%f ')
[ -z "$scripts" ] || fail "maintainer scripts or control files besides control and md5sums: $scripts"

# The source and the binary package, pedantic tags included; the overrides in
# debian/ each say why.  lintian warns on standard error when run as root.
if [ -f "$changes" ]; then
  lintian --pedantic --fail-on error,warning,pedantic "$changes" >"$scratch/lintian.log" 2>&1 || {
    fail "lintian --pedantic reports tags:"
    cat "$scratch/lintian.log" >&2
  }
else
  fail "no $changes for lintian"
fi

dpkg-deb -x "$deb" "$scratch/root"
mapfile -t skip < <(hardening_skips "$architecture")
# "No fortified function" only means that the compiler proved every call safe
# or saw none it could check; that the flag was in effect for every source of
# the program (the build's log shows each compile) is what counts.
build_log="$out/pelkor_${version}_$architecture.build"
if [ -f "$build_log" ] && grep -E -- ' -c [^ ]*/src/[^ ]*\.cpp' "$build_log" | grep -q -- '-D_FORTIFY_SOURCE=[23]' &&
  ! grep -E -- ' -c [^ ]*/src/[^ ]*\.cpp' "$build_log" | grep -qv -- '-D_FORTIFY_SOURCE=[23]'; then
  skip+=(--nofortify)
fi
hardening-check "${skip[@]}" "$scratch/root/usr/bin/pelkor" >"$scratch/hardening.log" 2>&1 || {
  fail "hardening-check ${skip[*]}:"
  cat "$scratch/hardening.log" >&2
}

# The failure hook's unit runs on every failure of the services that name it:
# systemd's own review of its sandbox must rate it "OK" (exposure at most 2.0;
# the threshold counts tenths).
systemd-analyze security --offline=true --threshold=20 --root="$scratch/root" \
  pelkor-failure@backup.service >"$scratch/security.log" 2>&1 || {
  fail "systemd-analyze security rates the failure hook's unit above 2.0:"
  grep -E '^✗|Overall exposure' "$scratch/security.log" >&2 || cat "$scratch/security.log" >&2
}

if [ "$failures" -ne 0 ]; then
  echo "$failures check(s) failed" >&2
  exit 1
fi
echo "$(basename "$deb") is complete; lintian --pedantic clean on the source and the binary package"
