# shellcheck shell=bash
# Sourced by the scripts that need the local HTTPS stand-in (scripts/demo, the
# failure hook's checks): one way to start it and learn its port.
#   start_stand_in WORK
# WORK holds answers.json (the answers, in order) and ca/ from make_test_ca.sh;
# the server records each request in WORK/requests.jsonl.  Sets server_pid
# (for the caller's clean-up) and port; fails when the server did not start
# within 10 s.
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
