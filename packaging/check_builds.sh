#!/usr/bin/env bash
# Builds the tree as packagers and users do besides the normal CI build:
# CMake's default generator (Unix Makefiles, which debhelper uses) and Ninja,
# tests on and off, and Debian's own build flags; installs each result below
# /usr in a staging directory, as the package build does, and checks the
# installed program's hardening.  Each build makes only what it checks.  (The
# Debian package itself is built and checked by scripts/build-deb and
# packaging/check_deb.sh.)  Prints one line per build and exits 1 on any failure.
#   packaging/check_builds.sh [work directory]     (default: build-packaging)
set -euo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)
work=${1:-$root/build-packaging}
mkdir -p "$work"
jobs=$(nproc 2>/dev/null || echo 2)
launcher=()
if command -v ccache >/dev/null; then
  export CCACHE_BASEDIR="$root" CCACHE_NOHASHDIR=1
  launcher=(-DCMAKE_CXX_COMPILER_LAUNCHER=ccache)
fi

# Debian's flags as debhelper passes them (CPPFLAGS folded into CXXFLAGS),
# with the full hardening set, and with warnings as errors: what a newer
# warning would do to a strict build shows here, not in a distribution's.
debian_flags() {
  local flags
  flags=$(DEB_BUILD_MAINT_OPTIONS=hardening=+all dpkg-buildflags --export=sh)
  eval "$flags"
  # shellcheck disable=SC2153  # CPPFLAGS comes from the eval above
  export CXXFLAGS="$CXXFLAGS $CPPFLAGS" LDFLAGS
}

# name | generator | tests | flags | what is built
# The Makefiles build with tests and Debian's flags builds everything: the
# tests are where a distribution's warning flags found faults before.
builds=(
  "makefiles-debian-flags|Unix Makefiles|ON|debian|all"
  "makefiles|Unix Makefiles|OFF|none|all"
  "ninja|Ninja|OFF|none|all"
)

# shellcheck source=packaging/hardening_skips.sh
source "$root/packaging/hardening_skips.sh"
# What no program built here can have, the same for every build.
mapfile -t machine_skips < <(hardening_skips "$(dpkg --print-architecture)")

failures=0
summary=()
for row in "${builds[@]}"; do
  IFS='|' read -r name generator tests flags targets <<<"$row"
  dir="$work/$name"
  log="$work/$name.log"
  rm -rf "$dir"
  start=$(date +%s)
  result=ok
  if ! (
    unset CXXFLAGS LDFLAGS CPPFLAGS
    extra=()
    if [ "$flags" = debian ]; then
      debian_flags
      extra=(-DCMAKE_BUILD_TYPE=None -DPELKOR_WERROR=ON)
    fi
    set -x
    cmake -S "$root" -B "$dir" -G "$generator" -DPELKOR_TESTS="$tests" "${launcher[@]}" "${extra[@]}"
    cmake --build "$dir" -j "$jobs" --target "$targets"
    rm -rf "$dir/root"
    DESTDIR="$dir/root" cmake --install "$dir" --prefix /usr
  ) >"$log" 2>&1; then
    result="FAILED, see $log"
  else
    skip=("${machine_skips[@]}")
    # Each program source was compiled fortified (the flag is checked below);
    # a program whose calls the compiler all proved safe shows none.
    skip+=(--nofortify)
    if grep '"command"' "$dir/compile_commands.json" | grep -E -- '-c [^ ]*/src/[^ ]*\.cpp' |
      grep -qv -- '-D_FORTIFY_SOURCE=[23]'; then
      result="FAILED: a source was compiled without _FORTIFY_SOURCE"
    elif ! hardening-check "${skip[@]}" "$dir/root/usr/bin/pelkor" >>"$log" 2>&1; then
      result="FAILED: hardening-check, see $log"
    elif [ "$tests" = ON ] && ! ctest --test-dir "$dir" -R '^packaging\.install$' >>"$log" 2>&1; then
      result="FAILED: packaging.install, see $log"
    fi
  fi
  [ "$result" = ok ] || failures=$((failures + 1))
  summary+=("$(printf '%-24s %-15s tests %-3s %4ss  %s' "$name" "$generator" "$tests" "$(($(date +%s) - start))" "$result")")
done
printf '%s\n' "${summary[@]}"
exit "$((failures > 0))"
