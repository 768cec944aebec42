#!/usr/bin/env bash
# Installs a built tree as `cmake --install` does for each prefix below and
# checks, with the shells' own default search paths, that real bash, zsh and
# fish complete `pelkor --pr` from the installed scripts, and that systemd
# accepts the installed failure hook together with a unit that names it.
#   check_prefixes.sh <build directory>
# Each install is staged with DESTDIR and laid over the real directories in a
# private mount namespace, so the machine itself is never changed; that needs
# root (CI runs as root).  Whatever pelkor the machine itself has installed, in
# any of the places checked, is hidden there first: the shells must find the
# staged files and nothing else.
set -euo pipefail
here=$(cd "$(dirname "$0")" && pwd)

# The directories that installs to the prefixes below write to, and every file
# of pelkor's that the shells might find in them.
tops=(/usr /usr/local /etc/fish)
installed_names=(bin/pelkor share/bash-completion/completions/pelkor share/zsh/vendor-completions/_pelkor
  share/zsh/site-functions/_pelkor share/fish/vendor_completions.d/pelkor.fish completions/pelkor.fish)

if [ "${1:-}" = "--inside" ]; then
  shift
  stage=$1 prefix=$2 bash_file=$3 zsh_file=$4 fish_file=$5 unit_dir=$6 layers=$7
  # Each top becomes an overlay whose writable layer is a tmpfs of this
  # namespace: what is removed or added below stays there, and the real
  # directories (their contents and times) are never written.  Every overlay
  # is made over the real directory before any of them is put in place, so
  # that /usr/local's is no overlay over /usr's.
  mount -t tmpfs tmpfs "$layers"
  views=()
  for top in "${tops[@]}"; do
    [ -d "$top" ] || continue
    layer="$layers/${top//\//_}"
    mkdir "$layer.upper" "$layer.work" "$layer.view"
    mount -t overlay overlay -o "lowerdir=$top,upperdir=$layer.upper,workdir=$layer.work" "$layer.view"
    views+=("$top|$layer.view")
  done
  for view in "${views[@]}"; do
    top=${view%%|*}
    mount --bind "${view#*|}" "$top"
    for name in "${installed_names[@]}" lib/systemd/system/pelkor-failure@.service; do
      rm -f "${top:?}/$name"
    done
  done
  for top in "$prefix" /etc/fish; do
    if [ -d "$stage$top" ]; then
      cp -a "$stage$top/." "$top/"
    fi
  done
  home=$(mktemp -d)
  clean=(env -i HOME="$home" TERM=dumb LANG=C.UTF-8
    PATH=/usr/local/sbin:/usr/local/bin:/usr/sbin:/usr/bin:/sbin:/bin)
  failures=0
  fail() {
    echo "FAIL ($prefix): $*" >&2
    failures=$((failures + 1))
  }
  expect() {  # <what> <expected> <actual>
    [ "$2" = "$3" ] || fail "$1: expected '$2', got '$3'"
  }

  # bash: bash-completion loads the script on demand; extdebug makes
  # declare -F name the file the completion function came from.
  # shellcheck disable=SC2016  # the shells expand these themselves
  out=$("${clean[@]}" bash --norc --noprofile -c '
    source /usr/share/bash-completion/bash_completion
    __load_completion pelkor || exit 1
    function=$(complete -p pelkor | sed -E "s/.* -F ([^ ]+) .*/\1/")
    shopt -s extdebug
    declare -F "$function" | cut -d" " -f3-
    COMP_WORDS=(pelkor --pr) COMP_CWORD=1 COMP_LINE="pelkor --pr" COMP_POINT=11
    "$function" pelkor --pr pelkor
    printf "%s\n" "${COMPREPLY[@]}"' 2>&1) || fail "bash could not load a completion: $out"
  expect "bash completion file" "$bash_file" "$(head -n 1 <<<"$out")"
  grep -qx -- '--priority' <<<"$out" || fail "bash does not complete --priority: $out"

  # zsh: compinit maps the command to the function that its fpath provides.
  # shellcheck disable=SC2016
  out=$("${clean[@]}" zsh -f -c '
    autoload -Uz compinit && compinit -u -D
    print -r -- "$_comps[pelkor]"
    autoload -Uz +X _pelkor && whence -v _pelkor' 2>&1) || fail "zsh: $out"
  expect "zsh _comps[pelkor]" "_pelkor" "$(head -n 1 <<<"$out")"
  expect "zsh completion file" "_pelkor is a shell function from $zsh_file" "$(sed -n 2p <<<"$out")"

  # fish: complete -C loads the script by the command's name.
  out=$("${clean[@]}" fish -c '
    complete -C "pelkor --pr"
    functions --details __pelkor_prepare' 2>&1) || fail "fish: $out"
  grep -q $'^--priority\t' <<<"$out" || fail "fish does not complete --priority: $out"
  expect "fish completion file" "$fish_file" "$(tail -n 1 <<<"$out")"

  # systemd: the hook as installed, and the two lines a user adds to a unit.
  [ -f "$unit_dir/pelkor-failure@.service" ] || fail "no $unit_dir/pelkor-failure@.service"
  units=$(mktemp -d)
  cat >"$units/backup.service" <<'EOF'
[Unit]
OnFailure=pelkor-failure@%n.service

[Service]
Type=oneshot
ExecStart=/bin/true
EOF
  out=$(SYSTEMD_LOG_LEVEL=notice systemd-analyze verify --man=no \
    "$units/backup.service" "pelkor-failure@backup.service.service" 2>&1) ||
    fail "systemd-analyze verify: $out"
  # verify reports some problems only as messages.
  [ -z "$out" ] || fail "systemd-analyze verify printed: $out"
  rm -rf "$units"
  rm -rf "$home"
  exit "$((failures > 0))"
fi

build=$1
if [ "$(id -u)" -ne 0 ] || ! unshare --mount true 2>/dev/null; then
  echo "SKIP: needs root and mount namespaces to lay installs over /usr" >&2
  exit 77
fi
if ! command -v systemd-analyze >/dev/null; then
  echo "SKIP: systemd-analyze is not installed (scripts/install-deps package)" >&2
  exit 77
fi

# prefix | bash script | zsh script | fish script | systemd units
cases=(
  "/usr/local|/usr/local/share/bash-completion/completions/pelkor|/usr/local/share/zsh/site-functions/_pelkor|/etc/fish/completions/pelkor.fish|/usr/local/lib/systemd/system"
  "/usr|/usr/share/bash-completion/completions/pelkor|/usr/share/zsh/vendor-completions/_pelkor|/usr/share/fish/vendor_completions.d/pelkor.fish|/usr/lib/systemd/system"
)
failures=0
for row in "${cases[@]}"; do
  IFS='|' read -r prefix bash_file zsh_file fish_file unit_dir <<<"$row"
  stage=$(mktemp -d) layers=$(mktemp -d)
  DESTDIR="$stage" cmake --install "$build" --prefix "$prefix" >/dev/null
  for file in "$bash_file" "$zsh_file" "$fish_file" "$unit_dir/pelkor-failure@.service"; do
    [ -f "$stage$file" ] || { echo "FAIL ($prefix): not installed: $file" >&2; failures=$((failures + 1)); }
  done
  unshare --mount --propagation private \
    bash "$here/check_prefixes.sh" --inside "$stage" "$prefix" "$bash_file" "$zsh_file" "$fish_file" "$unit_dir" \
    "$layers" || failures=$((failures + 1))
  rm -rf "$stage" "$layers"
done
if [ "$failures" -ne 0 ]; then
  echo "$failures prefix check(s) failed" >&2
  exit 1
fi
echo "bash, zsh, fish and systemd find the installed files for ${#cases[@]} prefixes"
