#!/usr/bin/env bash
# Checks the systemd failure hook under a real, booted systemd: a minimal
# Debian of this machine's release, made with mmdebstrap from apt's configured
# sources and kept between runs, boots in systemd-nspawn with the package
# (scripts/build-deb) installed, the local HTTPS stand-in's authority trusted and the
# hook's settings in place.  A backup.service in it fails at boot, its
# OnFailure= starts pelkor-failure@backup.service.service, and the stand-in must
# receive exactly one notification: "backup.service failed" and the unit's
# journal line, which shows that the sandboxed unit reads the journal and its
# credential.  In the same boot two sends as root name the server "localhost"
# under two lookup set-ups: nss-resolve, whose socket the send's filter
# refuses, falling back to the hosts file while systemd-resolved runs; and
# myhostname alone.  Both must deliver confined.  Later boots, without
# settings and with root's link to another user's settings, must send nothing
# and say why in the hook's journal.
#   check_failure_hook_booted.sh <pelkor .deb>
# Needs root, mmdebstrap and systemd-nspawn (scripts/install-deps boot).  It
# never skips: a machine that cannot make or boot the container fails the
# check, saying why.  The image is kept under PELKOR_TEST_CACHE
# (/var/cache/pelkor-tests), named after the release and the package list.
set -euo pipefail
here=$(cd "$(dirname "$0")" && pwd)
support="$here/../tests/support"
# shellcheck source=tests/support/stand_in.sh
source "$support/stand_in.sh"
# How long the container may take to boot and the hook to finish.
wait_seconds=180

fail_now() {
  echo "FAIL: $*" >&2
  exit 1
}

if [ "${1:-}" = "--inside" ]; then
  # In a private mount namespace: the cached image with a throwaway layer on top.
  image=$2 work=$3 deb=$4 port=$5
  root="$work/root"
  mkdir -p "$root" "$work/upper" "$work/overlay-work"
  mount -t overlay overlay -o "lowerdir=$image,upperdir=$work/upper,workdir=$work/overlay-work" "$root" ||
    fail_now "cannot lay a writable layer over the image"
  # nspawn's own system-call filter refuses Landlock; the hook must be checked confined.
  nspawn=(systemd-nspawn --quiet --register=no --keep-unit --directory="$root"
    --system-call-filter="landlock_create_ruleset landlock_add_rule landlock_restrict_self")

  cp "$deb" "$root/srv/pelkor.deb"
  install -m 644 "$work/ca/ca.pem" "$root/usr/local/share/ca-certificates/pelkor-test.crt"
  "${nspawn[@]}" sh -c 'dpkg -i /srv/pelkor.deb && update-ca-certificates' >"$work/install.log" 2>&1 || {
    cat "$work/install.log" >&2
    fail_now "the package did not install in the container"
  }
  install -d -m 700 "$root/etc/pelkor"
  stand_in_settings alerts tk_booted_made_up >"$work/failure.json"
  install -m 600 "$work/failure.json" "$root/etc/pelkor/failure.json"
  cat >"$root/etc/systemd/system/backup.service" <<'END'
[Unit]
Description=A backup that fails
OnFailure=pelkor-failure@%n.service

[Service]
Type=oneshot
ExecStart=/bin/sh -c 'echo "disk full"; exit 1'

[Install]
WantedBy=multi-user.target
END
  ln -s ../backup.service "$root/etc/systemd/system/multi-user.target.wants/backup.service"
  # Sends that look the server's name up, each under its own hosts line, done
  # before backup.service fails, so that they have ended when the hook has.
  stand_in_settings alerts tk_booted_made_up localhost >"$work/by-name.json"
  install -m 600 "$work/by-name.json" "$root/etc/pelkor/by-name.json"
  # resolved answers over its socket only: no stub listener on this machine's
  # loopback, no multicast lookups on its network.
  install -d "$root/etc/systemd/resolved.conf.d"
  printf '[Resolve]\nLLMNR=no\nMulticastDNS=no\nDNSStubListener=no\n' \
    >"$root/etc/systemd/resolved.conf.d/loopback-only.conf"
  lookup_units=()
  for lookup in "resolve:resolve [!UNAVAIL=return] files" "myhostname:myhostname"; do
    module=${lookup%%:*}
    printf 'hosts: %s\n' "${lookup#*:}" >"$root/srv/nsswitch-$module.conf"
    cat >"$root/etc/systemd/system/lookup-$module.service" <<END
[Unit]
Description=A send whose server is looked up by $module
After=systemd-resolved.service
Before=backup.service

[Service]
Type=oneshot
Environment=PELKOR_CONFIG=/etc/pelkor/by-name.json PELKOR_DEBUG=1
BindReadOnlyPaths=/srv/nsswitch-$module.conf:/etc/nsswitch.conf
ExecStart=/usr/bin/pelkor --verbose "found by $module"
END
    ln -s "../lookup-$module.service" "$root/etc/systemd/system/multi-user.target.wants/"
    lookup_units+=("lookup-$module.service")
  done
  # The trace (which never shows the token) tells whether the send ran confined.
  install -d "$root/etc/systemd/system/pelkor-failure@.service.d"
  printf '[Service]\nEnvironment=PELKOR_DEBUG=1\n' >"$root/etc/systemd/system/pelkor-failure@.service.d/trace.conf"

  # Boots the container until the hook has finished or failed (or the time is
  # up), shuts it down and prints the outcome: finished, failed or nothing.
  # Each boot starts with an empty journal, kept on disk so that it can be
  # read from here.
  hook_unit=pelkor-failure@backup.service.service
  unit_journal() {
    journalctl --directory="$root/var/log/journal" --unit="$1" --no-pager --output=cat 2>/dev/null || true
  }
  hook_journal() {
    unit_journal "$hook_unit"
  }
  boot() {
    rm -rf "$root/var/log/journal"
    mkdir -p "$root/var/log/journal"
    # The container shares this machine's network, so 127.0.0.1 is the stand-in.
    "${nspawn[@]}" --boot --link-journal=no --console=read-only >"$work/console.log" 2>&1 &
    local container=$! outcome=""
    for _ in $(seq $((wait_seconds * 2))); do
      case $(hook_journal) in
        *"Finished $hook_unit"*) outcome=finished ;;
        *"Failed to start $hook_unit"*) outcome=failed ;;
      esac
      [ -n "$outcome" ] && break
      kill -0 "$container" 2>/dev/null || break
      sleep 0.5
    done
    # An orderly shutdown; then no more than a minute.
    kill -TERM "$container" 2>/dev/null || true
    for _ in $(seq 120); do
      kill -0 "$container" 2>/dev/null || break
      sleep 0.5
    done
    kill -KILL "$container" 2>/dev/null || true
    wait "$container" 2>/dev/null || true
    echo "$outcome"
  }
  show_boot() {
    echo "--- the container's console (last 40 lines)" >&2
    tail -n 40 "$work/console.log" >&2
    echo "--- backup.service and the hook in the container's journal" >&2
    journalctl --directory="$root/var/log/journal" --unit=backup.service --unit="$hook_unit" \
      --no-pager 2>&1 | tail -n 40 >&2
  }

  outcome=$(boot)
  if [ "$outcome" != finished ]; then
    show_boot
    fail_now "$hook_unit ${outcome:-did not finish within $wait_seconds s of the boot}"
  fi
  # The trace masks every six-byte piece of the message, which here quotes the
  # journal ("system..."), so the filter's name is matched by its end.
  if [[ "$(hook_journal)" != *"sandbox: landlock ABI "*"-call filter: "*" rules"* ]]; then
    show_boot
    fail_now "$hook_unit delivered, but its trace does not say it ran confined by both layers"
  fi
  # How this systemd handed the settings over: the trace says when pelkor took
  # a credential through its access list (systemd 257) rather than the
  # service user's own file (systemd 252).
  # (The trace masks pieces of the message, so the line is matched by its start.)
  if [[ "$(hook_journal)" == *"settings file: a credential only root"* ]]; then
    echo "root's file, read through an access list" >"$work/credential"
  else
    echo "the service user's own file" >"$work/credential"
  fi
  for unit in "${lookup_units[@]}"; do
    if [[ "$(unit_journal "$unit")" != *"sandbox: landlock ABI "*"-call filter: "*"notification sent"* ]]; then
      echo "--- $unit in the container's journal" >&2
      unit_journal "$unit" | tail -n 30 >&2
      fail_now "$unit did not deliver confined by both layers"
    fi
  done
  rm "$root/etc/systemd/system/multi-user.target.wants/lookup-"*.service

  # No settings at all: one line of ours names the file, not systemd's own error.
  rm "$root/etc/pelkor/failure.json"
  outcome=$(boot)
  missing="failure-notify: cannot read the settings /etc/pelkor/failure.json"
  if [ "$outcome" != failed ] || [[ "$(hook_journal)" != *"$missing"* ]]; then
    show_boot
    fail_now "without settings, $hook_unit ${outcome:-did not end} instead of failing with: $missing"
  fi

  # Root's link to a file that another user controls: the privileged check
  # refuses it, so the hook fails with its reason in the journal.
  install -d -m 700 -o 1000 "$root/home/user"
  install -m 600 -o 1000 "$work/failure.json" "$root/home/user/config.json"
  ln -sf /home/user/config.json "$root/etc/pelkor/failure.json"
  outcome=$(boot)
  refusal="failure-notify: refusing the settings /etc/pelkor/failure.json: owned by uid 1000, not root"
  if [ "$outcome" != failed ] || [[ "$(hook_journal)" != *"$refusal"* ]]; then
    show_boot
    fail_now "with another user's settings, $hook_unit ${outcome:-did not end} instead of failing with: $refusal"
  fi
  exit 0
fi

# This machine's release unless --release names another (a code name: trixie).
# shellcheck source=/dev/null
host_suite=$(. /etc/os-release && echo "${VERSION_CODENAME:-}")
suite=$host_suite
if [ "${1:-}" = "--release" ] && [ $# -ge 2 ]; then
  suite=$2
  shift 2
fi
[ $# -eq 1 ] || fail_now "usage: check_failure_hook_booted.sh [--release SUITE] <pelkor .deb>"
deb=$(realpath "$1")
[ -f "$deb" ] || fail_now "no package $1 (scripts/build-deb)"
[ "$(id -u)" -eq 0 ] || fail_now "needs root to make and boot a container"
for tool in mmdebstrap systemd-nspawn flock unshare; do
  command -v "$tool" >/dev/null || fail_now "$tool is not installed (scripts/install-deps boot)"
done
unshare --mount true 2>/dev/null || fail_now "cannot make a mount namespace"
grep -Eq '^[^ ]+ /sys/fs/cgroup(/[^ ]+)? cgroup2? ' /proc/mounts ||
  fail_now "no cgroup file system at /sys/fs/cgroup: systemd cannot boot in a container here"

stand_in_work failure-hook-booted

# The image: the release the package was built for.
[ -n "$suite" ] || fail_now "/etc/os-release names no release (VERSION_CODENAME)"
packages=(systemd systemd-sysv libcurl4 libidn2-0 ca-certificates systemd-resolved libnss-resolve libnss-myhostname)
key=$(printf '%s\n' "$suite" "${packages[@]}" | sha256sum | cut -c 1-16)
cache=${PELKOR_TEST_CACHE:-/var/cache/pelkor-tests}
image="$cache/debian-$suite-$key"
mkdir -p "$cache"
(
  # One maker at a time; a run that finds the image made waits and uses it.
  flock 9
  [ -d "$image" ] && exit 0
  shopt -s nullglob
  sources=()
  if [ "$suite" = "$host_suite" ]; then
    for file in /etc/apt/sources.list /etc/apt/sources.list.d/*.list /etc/apt/sources.list.d/*.sources; do
      [ -f "$file" ] && sources+=("$file")
    done
  else
    # Another release: the mirror apt uses here, for that release's suite.
    # shellcheck disable=SC2016  # apt's own template
    mirror=$(apt-get indextargets --format '$(REPO_URI)' 'Created-By: Packages' 2>/dev/null |
      grep -v -- '-security' | head -n 1)
    [ -z "$mirror" ] || sources+=("deb $mirror $suite main")
  fi
  [ ${#sources[@]} -gt 0 ] || fail_now "apt has no configured sources to make the image from"
  echo "making the $suite image in $image (once)"
  rm -rf "$image.partial"
  packages_list=$(IFS=,; echo "${packages[*]}")
  # Minutes of work: a line every 30 s says it is still going.
  ( while sleep 30; do echo "still making the $suite image (mmdebstrap)"; done ) &
  ticker=$!
  mmdebstrap --variant=minbase --include="$packages_list" "$suite" "$image.partial" "${sources[@]}" \
    >"$work/mmdebstrap.log" 2>&1 || {
    kill "$ticker"
    tail -n 30 "$work/mmdebstrap.log" >&2
    rm -rf "$image.partial"
    fail_now "mmdebstrap could not make the $suite image from apt's sources"
  }
  kill "$ticker"
  mv "$image.partial" "$image"
) 9>"$cache/lock"

"$support/make_test_ca.sh" "$work/ca" >/dev/null
printf '[{"status": 200, "body": "{}"}]\n' >"$work/answers.json"
start_stand_in "$work" || port=""
[ -n "$port" ] || fail_now "the stand-in server did not start"

unshare --mount --propagation private bash "$0" --inside "$image" "$work" "$deb" "$port"

python3 - "$work/requests.jsonl" <<'END' || fail_now "the stand-in did not receive the expected notifications"
import base64, json, sys
requests = [r for r in map(json.loads, open(sys.argv[1])) if r["kind"] == "request"]
messages = sorted(base64.b64decode(r["body"]).decode("utf-8") for r in requests)
if len(requests) != 3 or messages[1:] != ["found by myhostname", "found by resolve"]:
    sys.exit(f"the server received {messages!r}, expected the hook's and the two lookups'")
request = next(r for r in requests if base64.b64decode(r["body"]).startswith(b"backup.service failed\n"))
message = base64.b64decode(request["body"]).decode("utf-8")
headers = {name.lower(): value for name, value in request["headers"]}
if not ("disk full" in message and request["target"] == "/alerts"
        and headers["authorization"] == "Bearer tk_booted_made_up"):
    sys.exit(f"message {message!r} to {request['target']}")
END
echo "$suite: the booted system's failure hook sent \"backup.service failed\" with the unit's journal" \
  "(its credential: $(cat "$work/credential"));" \
  "sends by name delivered through nss-resolve's fallback and through myhostname"
