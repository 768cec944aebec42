#!/usr/bin/env bash
# Installs a built tree as the README says (`cmake --install build`, to the
# configured prefix), then installs it again as debhelper and the package checks
# do (staged with DESTDIR, and to another prefix), and checks that the
# uninstall target removes exactly what the first install added.
#   check_uninstall.sh <build directory>
# Everything happens in a private mount namespace, over overlays of the prefix,
# /etc/fish and the build directory whose writable layers live only there: the
# machine and the build directory are never changed; that needs root.
set -euo pipefail
here=$(cd "$(dirname "$0")" && pwd)

# files <directory>...: every file and link below them, one a line, sorted.
files() {
  find "$@" \( -type f -o -type l \) -print 2>/dev/null | LC_ALL=C sort
}

if [ "${1:-}" = "--inside" ]; then
  build=$2 prefix=$3 layers=$4
  mount -t tmpfs tmpfs "$layers"
  tops=("$build" "$prefix")
  [ "$prefix" != /usr/local ] || tops+=(/etc/fish)
  for top in "${tops[@]}"; do
    layer="$layers/${top//\//_}"
    mkdir "$layer.upper" "$layer.work"
    mount -t overlay overlay -o "lowerdir=$top,upperdir=$layer.upper,workdir=$layer.work" "$top"
  done
  failures=0
  fail() {
    echo "FAIL: $*" >&2
    failures=$((failures + 1))
  }

  # A pelkor that the machine itself has installed there is hidden first: the
  # check sees only what its own install adds.
  staged=$(mktemp -d)
  DESTDIR="$staged" cmake --install "$build" >/dev/null
  while IFS= read -r file; do
    rm -f "${file#"$staged"}"
  done < <(files "$staged")
  rm -rf "$staged"

  before=$(files "${tops[@]:1}")
  cmake --install "$build" >/dev/null
  installed=$(files "${tops[@]:1}")
  [ -x "$prefix/bin/pelkor" ] || fail "no $prefix/bin/pelkor after cmake --install"
  # What debhelper and the package checks do afterwards must not make the first
  # install impossible to remove.
  staged=$(mktemp -d)
  DESTDIR="$staged" cmake --install "$build" >/dev/null
  DESTDIR="$staged" cmake --install "$build" --prefix /usr >/dev/null
  cmake --install "$build" --prefix "$staged/elsewhere" >/dev/null
  rm -rf "$staged"

  cmake --build "$build" --target uninstall >"$layers/uninstall.log" 2>&1 ||
    { cat "$layers/uninstall.log" >&2; fail "the uninstall target failed"; }
  after=$(files "${tops[@]:1}")
  [ "$after" = "$before" ] || fail "after uninstalling, files differ from before the install:
$(diff <(echo "$before") <(echo "$after"))"
  [ "$installed" != "$before" ] || fail "cmake --install added no file"
  [ ! -e "$prefix/libexec/pelkor" ] || fail "$prefix/libexec/pelkor is left behind"
  [ ! -e "$build/installed_files.txt" ] || fail "the list of installed files is left behind"
  if cmake --build "$build" --target uninstall >/dev/null 2>&1; then
    fail "a second uninstall, with nothing installed, succeeded"
  fi
  exit "$((failures > 0))"
fi

build=$(cd "$1" && pwd)
if [ "$(id -u)" -ne 0 ] || ! unshare --mount true 2>/dev/null; then
  echo "SKIP: needs root and mount namespaces to install over the real prefix" >&2
  exit 77
fi
prefix=$(sed -n 's/^CMAKE_INSTALL_PREFIX:PATH=//p' "$build/CMakeCache.txt")
if [ ! -d "$prefix" ]; then
  echo "FAIL: the configured prefix $prefix is no directory here" >&2
  exit 1
fi
layers=$(mktemp -d)
trap 'rm -rf "$layers"' EXIT
unshare --mount --propagation private bash "$here/check_uninstall.sh" --inside "$build" "$prefix" "$layers"
echo "the uninstall target removes what cmake --install put below $prefix, and nothing else"
