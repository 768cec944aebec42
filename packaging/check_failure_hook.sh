#!/usr/bin/env bash
# Runs the installed systemd failure hook as systemd would for a failed
# backup.service: the unit's credential, Environment=, ExecStartPre= and
# ExecStart= with %i and %d filled in, the installed program, and its settings
# from the file the unit names, sending to the local HTTPS stand-in.  A
# stand-in journalctl on PATH supplies the journal: one that stalls, one with
# bytes that are not UTF-8.  Checks the message the server received, and that
# settings that are not root's alone are refused with nothing sent.
#   check_failure_hook.sh <build directory>
# The /usr install is laid over the real /usr (and the settings over /etc) in
# a private mount namespace, so the machine is never changed; that needs root.
set -euo pipefail
here=$(cd "$(dirname "$0")" && pwd)
support="$here/../tests/support"
# shellcheck source=tests/support/stand_in.sh
source "$support/stand_in.sh"
unit_file=/usr/lib/systemd/system/pelkor-failure@.service

if [ "${1:-}" = "--inside" ]; then
  stage=$2
  for top in /usr /etc; do
    mount -t overlay overlay -o "lowerdir=$stage$top:$top" "$top"
  done
  shift 2
  # What systemd does for pelkor-failure@backup.service: it copies each
  # LoadCredential= source, as root and following links, into a directory of
  # the unit's own (%d), runs the privileged ExecStartPre= and, when that
  # succeeds, ExecStart=, each with the unit's Environment= and within
  # TimeoutStartSec=; %i is the failed unit's name.  The dynamic user and the
  # sandbox are left to the test under a booted systemd.
  credentials=$(mktemp -d)
  trap 'rm -rf "$credentials"' EXIT
  expand() {
    local text=${1//%i/backup.service}
    printf '%s' "${text//%d/$credentials}"
  }
  # systemd 252 gives the service's user a file of its own (0400); systemd 257
  # leaves it root's and lets that user read it through an access list, which
  # shows as 0440 (65534 stands for the dynamic user); "group-bits" is a copy
  # that its group may read, which no systemd makes and the check must refuse.
  while IFS=: read -r name source; do
    cp -L "$source" "$credentials/$name" || exit 1
    chmod 400 "$credentials/$name"
    case $CREDENTIAL_LAYOUT in
      access-list) setfacl -m u:65534:r "$credentials/$name" || exit 1 ;;
      group-bits) chmod 440 "$credentials/$name" ;;
    esac
  done < <(sed -n 's/^LoadCredential=//p' "$unit_file")
  environment=()
  while IFS= read -r line; do
    environment+=("$(expand "$line")")
  done < <(sed -n 's/^Environment=//p' "$unit_file")
  limit=$(sed -n 's/^TimeoutStartSec=//p' "$unit_file")
  run_step() {
    local words
    read -r -a words <<<"$(expand "$1")"
    timeout "$limit" env -i PATH="$FAKE_BIN:/usr/local/sbin:/usr/local/bin:/usr/sbin:/usr/bin:/sbin:/bin" \
      SSL_CERT_FILE="$SSL_CERT_FILE" JOURNAL_FILE="$JOURNAL_FILE" JOURNAL_STATUS="$JOURNAL_STATUS" \
      ARGUMENTS_FILE="$ARGUMENTS_FILE" CREDENTIALS_DIRECTORY="$credentials" "${environment[@]}" "${words[@]}" </dev/null
  }
  run_step "$(sed -n 's/^ExecStartPre=+//p' "$unit_file")" || exit
  run_step "$(sed -n 's/^ExecStart=//p' "$unit_file")" || exit
  exit 0
fi

build=$1
if [ "$(id -u)" -ne 0 ] || ! unshare --mount true 2>/dev/null; then
  echo "SKIP: needs root and mount namespaces to lay the install over /usr" >&2
  exit 77
fi

stand_in_work failure-hook
failures=0
fail() {
  echo "FAIL: $*" >&2
  failures=$((failures + 1))
}

stage="$work/stage"
DESTDIR="$stage" cmake --install "$build" --prefix /usr >/dev/null
grep -qx 'LoadCredential=failure.json:/etc/pelkor/failure.json' "$stage$unit_file" ||
  fail "the unit does not read /etc/pelkor/failure.json"

"$support/make_test_ca.sh" "$work/ca" >/dev/null
ok='{"status": 200, "body": "{}"}'
printf '[%s, %s, %s]\n' "$ok" "$ok" "$ok" >"$work/answers.json"
start_stand_in "$work" || port=""
[ -n "$port" ] || { echo "FAIL: the stand-in server did not start" >&2; exit 1; }

# The settings where the unit reads them: by default owned by root and readable
# by root only; the cases below make them another user's, root's link to
# another user's file, or open to group or others.
mkdir -p "$stage/etc/pelkor" "$work/home"
chmod 700 "$stage/etc/pelkor"
settings="$stage/etc/pelkor/failure.json"
stand_in_settings alerts tk_hook_made_up >"$work/settings.json"
other_user=65534
place_settings() {
  rm -f "$settings"
  case $1 in
    root) install -m 600 "$work/settings.json" "$settings" ;;
    group) install -m 640 "$work/settings.json" "$settings" ;;
    others) install -m 604 "$work/settings.json" "$settings" ;;
    user) install -m 600 -o "$other_user" "$work/settings.json" "$settings" ;;
    # What `sudo ln -s ~/.config/pelkor/config.json /etc/pelkor/failure.json`
    # leaves: root's link to a file that its user controls.
    link)
      install -d -m 700 -o "$other_user" "$work/home/user"
      install -m 600 -o "$other_user" "$work/settings.json" "$work/home/user/config.json"
      ln -s "$work/home/user/config.json" "$settings"
      ;;
  esac
}

# The journal stand-in prints its file and ends with the given status or, for
# "stall", keeps running with its output open, as a stuck journal does.
mkdir "$work/bin"
cat >"$work/bin/journalctl" <<'END'
#!/bin/sh
printf '%s\n' "$@" >"$ARGUMENTS_FILE"
cat "$JOURNAL_FILE"
[ "$JOURNAL_STATUS" != stall ] || sleep 600
exit "$JOURNAL_STATUS"
END
chmod 755 "$work/bin/journalctl"
# A text cleaner that lets everything through, standing in for one that
# misses a sequence pelkor refuses.
mkdir "$work/leaky"
printf '#!/bin/sh\nexec cat\n' >"$work/leaky/perl"
chmod 755 "$work/leaky/perl"

# A long journal: 20 lines of 300 bytes of two-byte characters each.
long_line=$(printf 'é%.0s' $(seq 150))
for index in $(seq 20); do printf 'line %02d: %s\n' "$index" "$long_line"; done >"$work/long"
printf 'Dec 15 backup[1]: disk full\nDec 15 systemd[1]: backup.service: Failed.\n' >"$work/short"
: >"$work/empty"
# Bytes that pelkor refuses but glibc's iconv -c keeps: the four-byte form of
# U+110000 and a five-byte form; then a surrogate, an overlong slash and Latin-1.
printf 'Dec 15 backup[1]: [\364\220\200\200] [\370\210\200\200\200] [\355\240\200] [\300\257] [caf\351]\n' \
  >"$work/beyond"

refusal="failure-notify: refusing the settings /etc/pelkor/failure.json:"
# journal file | journalctl status | settings[:credential layout] | PATH before the stand-in's | what must happen:
#   sent <a Python test on the message and the hook's output>, or refused <its one line>
cases=(
  "short|0|root||sent message == 'backup.service failed\nDec 15 backup[1]: disk full\nDec 15 systemd[1]: backup.service: Failed.'"
  "empty|1|root||sent message == 'backup.service failed'"
  "long|0|root||sent message.startswith('backup.service failed\n') and message.endswith('line 20: ' + 'é' * 150) and len(message.encode()) <= 4096"
  "short|stall|root||sent message == 'backup.service failed\nDec 15 backup[1]: disk full\nDec 15 systemd[1]: backup.service: Failed.'"
  "beyond|0|root||sent message == 'backup.service failed\nDec 15 backup[1]: [] [] [] [] [caf]'"
  "beyond|0|root|$work/leaky|sent message == 'backup.service failed' and 'pelkor: message is not valid UTF-8' in output"
  "short|0|root:access-list||sent message == 'backup.service failed\nDec 15 backup[1]: disk full\nDec 15 systemd[1]: backup.service: Failed.'"
  "short|0|root:group-bits||refused ${refusal%:} as the hook reads them: pelkor: pelkor config must be owner-only"
  "short|0|user||refused $refusal owned by uid $other_user, not root"
  "short|0|link||refused $refusal owned by uid $other_user, not root"
  "short|0|group||refused $refusal mode 640 grants access to group or others (chmod 600)"
  "short|0|others||refused $refusal mode 604 grants access to group or others (chmod 600)"
)
sent=0
for row in "${cases[@]}"; do
  IFS='|' read -r journal status owner extra_path expectation <<<"$row"
  name="$journal journal, journalctl status $status, settings $owner${extra_path:+, PATH $extra_path}"
  layout=own-file
  [[ "$owner" != *:* ]] || layout=${owner#*:}
  place_settings "${owner%%:*}"
  status_of_hook=0
  CREDENTIAL_LAYOUT=$layout FAKE_BIN="${extra_path:+$extra_path:}$work/bin" SSL_CERT_FILE="$work/ca/ca.pem" \
    JOURNAL_FILE="$work/$journal" JOURNAL_STATUS="$status" ARGUMENTS_FILE="$work/arguments" \
    unshare --mount --propagation private bash "$here/check_failure_hook.sh" --inside "$stage" \
    >"$work/out" 2>&1 || status_of_hook=$?
  test=${expectation#* }
  if [ "${expectation%% *}" = refused ]; then
    # Nothing sent (checked below), and one line that says why.
    [ "$status_of_hook" -ne 0 ] || fail "$name: the hook ended with status 0"
    [ "$(cat "$work/out")" = "$test" ] || fail "$name: expected the one line '$test', got: $(cat "$work/out")"
    test=True
  elif [ "$status_of_hook" -ne 0 ]; then
    fail "$name: the hook ended with status $status_of_hook: $(cat "$work/out")"
    continue
  else
    sent=$((sent + 1))
    grep -qx -- '--unit=backup.service' "$work/arguments" || fail "$name: journalctl was not asked for backup.service"
  fi
  python3 - "$work/requests.jsonl" "$sent" "$test" "$work/out" <<'END' || fail "$name: unexpected message"
import base64, json, sys
requests = [r for r in map(json.loads, open(sys.argv[1])) if r["kind"] == "request"]
if len(requests) != int(sys.argv[2]):
    sys.exit(f"the server received {len(requests)} requests, expected {sys.argv[2]}")
if sys.argv[3] == "True":
    sys.exit(0)
request = requests[-1]
message = base64.b64decode(request["body"]).decode("utf-8")
output = open(sys.argv[4], encoding="utf-8", errors="replace").read()
headers = {name.lower(): value for name, value in request["headers"]}
ok = eval(sys.argv[3]) and request["target"] == "/alerts" and headers["authorization"] == "Bearer tk_hook_made_up"
if not ok:
    sys.exit(f"message {message!r} to {request['target']}; the hook said: {output!r}")
END
done

if [ "$failures" -ne 0 ]; then
  echo "$failures check(s) failed" >&2
  exit 1
fi
echo "the failure hook behaved as expected in ${#cases[@]} cases"
