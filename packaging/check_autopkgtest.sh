#!/usr/bin/env bash
# Runs the package's own tests (debian/tests, autopkgtest) against the package
# that scripts/build-deb made, installed in a minimal Debian of this machine's
# release: autopkgtest's chroot server, in a throwaway writable layer over an
# image made with mmdebstrap and kept between runs.  The image holds what the
# tests themselves depend on but not the package's run-time dependencies:
# autopkgtest installs those through the package's Depends, so a dependency
# missing from it fails the send tests.
#   check_autopkgtest.sh <scripts/build-deb output directory>
# autopkgtest's log is left there too (autopkgtest.log).
# Needs root, mmdebstrap and autopkgtest (scripts/install-deps package boot).
# The image is kept under PELKOR_TEST_CACHE (/var/cache/pelkor-tests), named
# after the release and the package list.
set -euo pipefail

fail_now() {
  echo "FAIL: $*" >&2
  exit 1
}

if [ "${1:-}" = "--inside" ]; then
  # In a private mount namespace: the image with a throwaway layer on top, and
  # the kernel's file systems that the programs under test expect.
  image=$2 work=$3 deb=$4 source=$5
  root="$work/root"
  mkdir -p "$root" "$work/upper" "$work/overlay-work"
  mount -t overlay overlay -o "lowerdir=$image,upperdir=$work/upper,workdir=$work/overlay-work" "$root" ||
    fail_now "cannot lay a writable layer over the image"
  mount -t proc proc "$root/proc"
  mount --rbind /dev "$root/dev"
  mount --rbind /sys "$root/sys"
  mount -t tmpfs tmpfs "$root/tmp"
  cp /etc/resolv.conf "$root/etc/resolv.conf"
  status=0
  autopkgtest --quiet --output-dir "$work/results" --setup-commands 'apt-get update -qq' \
    "$deb" "$source/" -- chroot "$root" >"$work/autopkgtest.log" 2>&1 || status=$?
  exit "$status"
fi

out=$(cd "$1" && pwd)
[ "$(id -u)" -eq 0 ] || fail_now "needs root to make the image and run the chroot"
for tool in mmdebstrap autopkgtest flock unshare; do
  command -v "$tool" >/dev/null || fail_now "$tool is not installed (scripts/install-deps package boot)"
done
version=$(cat "$out/version")
deb="$out/pelkor_${version}_$(dpkg --print-architecture).deb"
dsc="$out/pelkor_$version.dsc"
{ [ -f "$deb" ] && [ -f "$dsc" ]; } || fail_now "no $deb and $dsc (scripts/build-deb)"

# shellcheck source=/dev/null
suite=$(. /etc/os-release && echo "${VERSION_CODENAME:-}")
[ -n "$suite" ] || fail_now "/etc/os-release names no release (VERSION_CODENAME)"
# What debian/tests/control names besides the package itself; never libcurl4,
# libidn2-0 or anything else that only the package's Depends should bring.
packages=(apt bash fish zsh openssl python3 ca-certificates systemd)
key=$(printf '%s\n' autopkgtest "$suite" "${packages[@]}" | sha256sum | cut -c 1-16)
cache=${PELKOR_TEST_CACHE:-/var/cache/pelkor-tests}
image="$cache/autopkgtest-$suite-$key"
work=$(mktemp -d "${TMPDIR:-/tmp}/pelkor-autopkgtest-XXXXXX")
trap 'rm -rf "$work"' EXIT
mkdir -p "$cache"
(
  # One maker at a time; a run that finds the image made waits and uses it.
  flock 9
  [ -d "$image" ] && exit 0
  shopt -s nullglob
  sources=()
  for file in /etc/apt/sources.list /etc/apt/sources.list.d/*.list /etc/apt/sources.list.d/*.sources; do
    [ -f "$file" ] && sources+=("$file")
  done
  [ ${#sources[@]} -gt 0 ] || fail_now "apt has no configured sources to make the image from"
  echo "making the $suite image for autopkgtest in $image (once)"
  rm -rf "$image.partial"
  mmdebstrap --variant=minbase --include="$(IFS=,; echo "${packages[*]}")" "$suite" "$image.partial" \
    "${sources[@]}" >"$work/mmdebstrap.log" 2>&1 || {
    tail -n 30 "$work/mmdebstrap.log" >&2
    rm -rf "$image.partial"
    fail_now "mmdebstrap could not make the $suite image from apt's sources"
  }
  mv "$image.partial" "$image"
) 9>"$cache/lock"

# The source package unpacked here: the tests and their support files.
dpkg-source --no-check -x "$dsc" "$work/source" >/dev/null
status=0
unshare --mount --propagation private bash "$0" --inside "$image" "$work" "$deb" "$work/source" || status=$?
# Run through sudo, the log still belongs to whoever owns the directory.
if cp "$work/autopkgtest.log" "$out/autopkgtest.log" 2>/dev/null; then
  chown --reference="$out" "$out/autopkgtest.log"
fi
# autopkgtest's summary: one line per test.
if [ -f "$work/results/summary" ]; then
  sed 's/^/  /' "$work/results/summary"
fi
if [ "$status" -ne 0 ]; then
  grep -v -e "^Get:" -e "^Ign:" -e "Reading database" "$work/autopkgtest.log" | tail -n 80 >&2
  fail_now "autopkgtest failed (status $status)"
fi
echo "autopkgtest: every test of debian/tests passes against $(basename "$deb") (chroot server)"
