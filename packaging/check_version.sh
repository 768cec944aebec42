#!/usr/bin/env bash
# Checks the version that a build gives its package and its man page: the
# changelog's version from a source tree without git and at the release tag;
# from any other commit that version with the commit's date, time and name,
# which Debian orders after the release, before the next one and by the
# commits' dates, also for two commits of one day.  A commit configures the
# build again by itself, so the version never stays behind.
#   check_version.sh <source directory>
# Works on a copy of the sources (as they are now, committed or not) in a
# throwaway repository: the real repository is never tagged or changed.
set -euo pipefail
source=$(cd "$1" && pwd)

if ! command -v git >/dev/null; then
  echo "SKIP: git is not installed" >&2
  exit 77
fi
# A source package's tree has no git: its version is its changelog's.
if ! git -C "$source" rev-parse --show-toplevel >/dev/null 2>&1; then
  echo "SKIP: $source is not a git checkout" >&2
  exit 77
fi

work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
failures=0
fail() {
  echo "FAIL: $*" >&2
  failures=$((failures + 1))
}

release=$(sed -n '1s/^pelkor (\([^)]*\)) .*/\1/p' "$source/debian/changelog")
[ -n "$release" ] || { echo "FAIL: no version in debian/changelog" >&2; exit 1; }
# The next release, whichever part of the version it raises, is at least this.
next="${release%.*}.$((${release##*.} + 1))"

# The tracked files as they are in the working tree.
tree="$work/pelkor"
mkdir "$tree"
git -C "$source" ls-files -z --cached --others --exclude-standard | (cd "$source" && tar --null -T - --ignore-failed-read -cf - 2>/dev/null) |
  tar -C "$tree" -xf -

# version_of <build directory>: configures the tree in it and prints the
# build's version, which the man page footer and scripts/build-deb (through
# cmake -P cmake/version.cmake) must repeat.
version_of() {
  cmake -S "$tree" -B "$1" -G Ninja -DPELKOR_TESTS=OFF >"$work/configure.log" 2>&1 ||
    { cat "$work/configure.log" >&2; return 1; }
  build=$(sed -n 's/^-- pelkor version: //p' "$work/configure.log")
  footer=$(sed -n 's/^\.TH PELKOR 1 [^ ]* "pelkor \(.*\)" "User Commands"$/\1/p' "$1/packaging/pelkor.1")
  script=$(cmake -P "$tree/cmake/version.cmake")
  if [ "$build" = "$footer" ] && [ "$build" = "$script" ]; then
    echo "$build"
  else
    echo "build $build but man page $footer and cmake -P $script"
  fi
}
commit_at() {  # <date> <message>
  GIT_AUTHOR_DATE=$1 GIT_COMMITTER_DATE=$1 git -C "$tree" commit -q --allow-empty -m "$2"
}

# A tarball: no git at all.
expect_equal() {  # <what> <expected> <actual>
  [ "$2" = "$3" ] || fail "$1: expected '$2', got '$3'"
}
expect_equal "source tree without git" "$release" "$(version_of "$work/tarball")"

git -C "$tree" init -q
git -C "$tree" config user.name "pelkor tests"
git -C "$tree" config user.email "tests@pelkor.invalid"
git -C "$tree" add -A
commit_at "2026-12-15T09:00:00Z" "release"
git -C "$tree" tag -a -m "pelkor $release" "v$release"
expect_equal "build at the release tag" "$release" "$(version_of "$work/release")"

# Two commits of one day, then one of the next day; one build directory
# follows them all, configured again by the build itself.
commit_at "2026-12-15T09:30:00Z" "morning"
morning=$(version_of "$work/follow")
commit_at "2026-12-15T17:59:43Z" "evening"
cmake --build "$work/follow" --target pelkor_man_page >"$work/build.log" 2>&1 ||
  { cat "$work/build.log" >&2; fail "building the man page after a commit failed"; }
evening=$(sed -n 's/^\.TH PELKOR 1 [^ ]* "pelkor \(.*\)" "User Commands"$/\1/p' "$work/follow/packaging/pelkor.1")
commit_at "2026-12-16T00:00:01Z" "next day"
next_day=$(version_of "$work/next-day")

name() { git -C "$tree" rev-parse "$1" | cut -c1-7; }
expect_equal "morning commit" "$release+git20261215.093000.$(name HEAD~2)" "$morning"
expect_equal "evening commit, after rebuilding without configuring" \
  "$release+git20261215.175943.$(name HEAD~1)" "$evening"
expect_equal "next day's commit" "$release+git20261216.000001.$(name HEAD)" "$next_day"
# Debian's order: release < morning < evening < next day < next release.
ordered=("$release" "$morning" "$evening" "$next_day" "$next")
for ((i = 0; i + 1 < ${#ordered[@]}; i++)); do
  dpkg --compare-versions "${ordered[i]}" lt "${ordered[i + 1]}" ||
    fail "dpkg does not order ${ordered[i]} before ${ordered[i + 1]}"
done

if [ "$failures" -ne 0 ]; then
  echo "$failures version check(s) failed" >&2
  exit 1
fi
echo "versions: $release at the tag and without git, ${ordered[*]:1:3} after it"
