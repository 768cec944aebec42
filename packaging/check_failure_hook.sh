#!/usr/bin/env bash
# Runs the installed systemd failure hook as systemd would for a failed
# backup.service: the unit's Environment= and ExecStart= with %i filled in,
# the installed program, and its settings from the root-only file the unit
# names, sending to the local HTTPS stand-in.  A stand-in journalctl on PATH
# supplies the journal.  Checks the message the server received.
#   check_failure_hook.sh <build directory>
# The /usr install is laid over the real /usr (and the settings over /etc) in
# a private mount namespace, so the machine is never changed; that needs root.
set -euo pipefail
here=$(cd "$(dirname "$0")" && pwd)
support="$here/../tests/support"
unit_file=/usr/lib/systemd/system/pelkor-failure@.service

if [ "${1:-}" = "--inside" ]; then
  stage=$2
  for top in /usr /etc; do
    mount -t overlay overlay -o "lowerdir=$stage$top:$top" "$top"
  done
  shift 2
  # What systemd would run: the unit's environment and command, %i being the
  # failed unit's name.
  environment=()
  while IFS= read -r line; do
    environment+=("${line#Environment=}")
  done < <(grep '^Environment=' "$unit_file")
  command=$(sed -n 's/^ExecStart=//p' "$unit_file")
  read -r -a words <<<"${command//%i/backup.service}"
  exec env -i PATH="$FAKE_BIN:/usr/local/sbin:/usr/local/bin:/usr/sbin:/usr/bin:/sbin:/bin" \
    SSL_CERT_FILE="$SSL_CERT_FILE" JOURNAL_FILE="$JOURNAL_FILE" JOURNAL_STATUS="$JOURNAL_STATUS" \
    ARGUMENTS_FILE="$ARGUMENTS_FILE" "${environment[@]}" "${words[@]}" </dev/null
fi

build=$1
if [ "$(id -u)" -ne 0 ] || ! unshare --mount true 2>/dev/null; then
  echo "SKIP: needs root and mount namespaces to lay the install over /usr" >&2
  exit 77
fi

work=$(mktemp -d)
server_pid=""
cleanup() {
  if [ -n "$server_pid" ]; then
    kill "$server_pid" 2>/dev/null || true
    wait "$server_pid" 2>/dev/null || true
  fi
  rm -rf "$work"
}
trap cleanup EXIT
failures=0
fail() {
  echo "FAIL: $*" >&2
  failures=$((failures + 1))
}

stage="$work/stage"
DESTDIR="$stage" cmake --install "$build" --prefix /usr >/dev/null
grep -qx 'Environment=PELKOR_CONFIG=/etc/pelkor/failure.json' "$stage$unit_file" ||
  fail "the unit does not read /etc/pelkor/failure.json"

"$support/make_test_ca.sh" "$work/ca" >/dev/null
ok='{"status": 200, "body": "{}"}'
printf '[%s, %s, %s]\n' "$ok" "$ok" "$ok" >"$work/answers.json"
python3 "$support/ntfy_stub.py" serve --script "$work/answers.json" \
  --cert "$work/ca/trusted.pem" --key "$work/ca/trusted.key" \
  --record "$work/requests.jsonl" >"$work/port" &
server_pid=$!
port=""
for _ in $(seq 100); do
  port=$(head -n 1 "$work/port")
  [ -n "$port" ] && break
  kill -0 "$server_pid" 2>/dev/null || break
  sleep 0.1
done
[ -n "$port" ] || { echo "FAIL: the stand-in server did not start" >&2; exit 1; }

# The settings, owned by root and readable by root only, where the unit says.
mkdir -p "$stage/etc/pelkor"
chmod 700 "$stage/etc/pelkor"
(
  umask 077
  printf '{"server_url": "https://127.0.0.1:%s", "topic": "alerts", "token": "tk_hook_made_up"}\n' \
    "$port" >"$stage/etc/pelkor/failure.json"
)

mkdir "$work/bin"
cat >"$work/bin/journalctl" <<'EOF'
#!/bin/sh
printf '%s\n' "$@" >"$ARGUMENTS_FILE"
cat "$JOURNAL_FILE"
exit "$JOURNAL_STATUS"
EOF
chmod 755 "$work/bin/journalctl"

# A long journal: 20 lines of 300 bytes of two-byte characters each.
long_line=$(printf 'é%.0s' $(seq 150))
for index in $(seq 20); do printf 'line %02d: %s\n' "$index" "$long_line"; done >"$work/long"
printf 'Dec 15 backup[1]: disk full\nDec 15 systemd[1]: backup.service: Failed.\n' >"$work/short"
: >"$work/empty"

# journal file | journalctl status | what the message must be (a Python test on it)
cases=(
  "short|0|message == 'backup.service failed\nDec 15 backup[1]: disk full\nDec 15 systemd[1]: backup.service: Failed.'"
  "empty|1|message == 'backup.service failed'"
  "long|0|message.startswith('backup.service failed\n') and message.endswith('line 20: ' + 'é' * 150) and len(message.encode()) <= 4096"
)
sent=0
for row in "${cases[@]}"; do
  IFS='|' read -r journal status expectation <<<"$row"
  status_of_hook=0
  FAKE_BIN="$work/bin" SSL_CERT_FILE="$work/ca/ca.pem" JOURNAL_FILE="$work/$journal" \
    JOURNAL_STATUS="$status" ARGUMENTS_FILE="$work/arguments" \
    unshare --mount --propagation private bash "$here/check_failure_hook.sh" --inside "$stage" \
    >"$work/out" 2>&1 || status_of_hook=$?
  if [ "$status_of_hook" -ne 0 ]; then
    fail "$journal journal: the hook ended with status $status_of_hook: $(cat "$work/out")"
    continue
  fi
  sent=$((sent + 1))
  grep -qx -- '--unit=backup.service' "$work/arguments" || fail "journalctl was not asked for backup.service"
  python3 - "$work/requests.jsonl" "$sent" "$expectation" <<'EOF' || fail "$journal journal: unexpected message"
import base64, json, sys
requests = [r for r in map(json.loads, open(sys.argv[1])) if r["kind"] == "request"]
if len(requests) != int(sys.argv[2]):
    sys.exit(f"the server received {len(requests)} requests, expected {sys.argv[2]}")
request = requests[-1]
message = base64.b64decode(request["body"]).decode("utf-8")
headers = {name.lower(): value for name, value in request["headers"]}
ok = eval(sys.argv[3]) and request["target"] == "/alerts" and headers["authorization"] == "Bearer tk_hook_made_up"
if not ok:
    sys.exit(f"message {message!r} to {request['target']}")
EOF
done

if [ "$failures" -ne 0 ]; then
  echo "$failures check(s) failed" >&2
  exit 1
fi
echo "the failure hook sent ${#cases[@]} notifications as expected"
