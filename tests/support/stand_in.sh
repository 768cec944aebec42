# shellcheck shell=bash
# Sourced by the scripts that need the local HTTPS stand-in (scripts/demo, the
# failure hook's checks): one way to make their work directory, start the
# stand-in, learn its port, and name it in a settings file.

# stand_in_work NAME
# Makes the work directory, $work (pelkor-NAME-XXXXXX in the temporary
# directory), and an EXIT trap that stops the stand-in, once started, and
# removes the directory.
stand_in_work() {
  work=$(mktemp -d "${TMPDIR:-/tmp}/pelkor-$1-XXXXXX")
  server_pid=""
  trap stand_in_clean_up EXIT
}

# shellcheck disable=SC2317  # called by the EXIT trap
stand_in_clean_up() {
  if [ -n "$server_pid" ]; then
    kill "$server_pid" 2>/dev/null || true
    wait "$server_pid" 2>/dev/null || true
  fi
  rm -rf "$work"
}

# start_stand_in WORK
# WORK holds answers.json (the answers, in order) and ca/ from make_test_ca.sh;
# the server records each request in WORK/requests.jsonl.  Sets server_pid
# (for the clean-up) and port; fails when the server did not start within 10 s.
start_stand_in() {
  local work=$1
  python3 "$(dirname "${BASH_SOURCE[0]}")/ntfy_stub.py" serve --script "$work/answers.json" \
    --cert "$work/ca/trusted.pem" --key "$work/ca/trusted.key" \
    --record "$work/requests.jsonl" >"$work/port" &
  server_pid=$!
  port=""
  for _ in $(seq 100); do
    port=$(head -n 1 "$work/port")
    [ -n "$port" ] && return 0
    kill -0 "$server_pid" 2>/dev/null || return 1
    sleep 0.1
  done
  return 1
}

# stand_in_settings TOPIC TOKEN [HOST]
# Prints the settings that send to the stand-in at $port, named by HOST
# (127.0.0.1 unless given; its certificate also names ::1 and localhost).
stand_in_settings() {
  printf '{"server_url": "https://%s:%s", "topic": "%s", "token": "%s"}\n' "${3:-127.0.0.1}" "$port" "$1" "$2"
}
