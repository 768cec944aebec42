#!/usr/bin/env bash
# Builds the binary package twice from the source package that scripts/build-deb
# made, the second time under reprotest's variations, and fails unless the two
# .deb files are the same bytes.  The tests are left out of both builds
# (nocheck: they are not in the package) and no compiler cache is used.
#   check_reprotest.sh <scripts/build-deb output directory>
# reprotest's log is left there too (reprotest.log).
#
# Varied here: environment, build path, kernel (uname), address-space layout,
# number of processors, time (faketime), file ordering (disorderfs), host and
# domain name, home directory, locale, PATH, time zone and umask.
# Not varied: user and group.  reprotest runs the second build as the other
# user with sudo, but with the null server it keeps both builds in a temporary
# directory that only root may enter (mode 700), so another user could not
# reach the sources; the package is built as root or as any user alike
# (Rules-Requires-Root: no, files owned by root:root in the .deb either way).
# Needs reprotest, faketime and disorderfs (scripts/install-deps package);
# disorderfs needs /dev/fuse.
set -euo pipefail
out=$(cd "$1" && pwd)
version=$(cat "$out/version")
dsc="$out/pelkor_$version.dsc"
[ -f "$dsc" ] || { echo "FAIL: no $dsc (scripts/build-deb)" >&2; exit 1; }
for tool in reprotest faketime disorderfs; do
  command -v "$tool" >/dev/null || { echo "FAIL: $tool is not installed (scripts/install-deps package)" >&2; exit 1; }
done
[ -e /dev/fuse ] || { echo "FAIL: no /dev/fuse for disorderfs" >&2; exit 1; }
# Debian leaves it open to every user; a machine that does not fails here, saying so.
{ [ -r /dev/fuse ] && [ -w /dev/fuse ]; } ||
  { echo "FAIL: $(id -un) cannot open /dev/fuse, which disorderfs needs ($(stat -c '%A %U' /dev/fuse))" >&2; exit 1; }

work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
dpkg-source --no-check -x "$dsc" "$work/pelkor" >/dev/null

variations=+all,-user_group
# CCACHE_DISABLE keeps a compiler cache out even where one is set up for the
# build's user; the environment variation adds variables of its own on top.
status=0
CCACHE_DISABLE=1 reprotest --no-diffoscope --variations="$variations" --store-dir="$work/store" \
  --build-command 'DEB_BUILD_OPTIONS=nocheck dpkg-buildpackage --no-sign -b -Pnocheck' \
  "$work/pelkor" '../*.deb' -- null >"$work/reprotest.log" 2>&1 || status=$?
cp "$work/reprotest.log" "$out/reprotest.log"
if [ "$status" -ne 0 ]; then
  tail -n 60 "$work/reprotest.log" >&2
  echo "FAIL: reprotest: the two builds differ or a build failed (status $status)" >&2
  exit 1
fi
# What reprotest could not vary as asked, and the packages' sums.
grep -E '^(WARNING|Reproduction successful|[0-9a-f]{64} )' "$work/reprotest.log" | sed 's/^/  /' || true
echo "reprotest: the binary packages of two builds under $variations are identical"
