#!/usr/bin/env bash
# Players coming back after a server restart. A fresh velmora-server, a first run that registers
# and logs in N accounts (their zone digests are kept sealed in the data folder), a restart on the
# same folder, then two storms of N connections at once: the returning clients (straight to their
# game zone with the kept digest, as the client's reconnect does) and, for the worst case, every
# player logging in again with the password (the slow hash on every core). Prints velmora-load's
# storm lines for each. Extra server flags go in VELMORA_SERVER_ARGS. Usage:
#   bench/login_storm.sh [build] [connections]     e.g. bench/login_storm.sh build/release 5000
set -euo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)
build=${1:-$root/build/release}
n=${2:-5000}
work=$(mktemp -d)
server_pid=
cleanup() {
  [ -n "$server_pid" ] && kill "$server_pid" 2>/dev/null && wait "$server_pid" 2>/dev/null
  rm -rf "$work"
}
trap cleanup EXIT

start_server() {
  # shellcheck disable=SC2086
  "$build/server/velmora-server" --data "$work/server" --tcp-port "${tcp:-0}" --ws-port 0 --http-port 0 \
    --max-connections 30000 ${VELMORA_SERVER_ARGS:-} >"$work/server.log" 2>&1 &
  server_pid=$!
  for _ in $(seq 1 100); do
    port=$(sed -n 's/.*listening on .*: tcp \([0-9]*\),.*/\1/p' "$work/server.log")
    [ -n "$port" ] && break
    sleep 0.1
  done
  [ -n "$port" ] || { echo "login_storm: velmora-server did not start" >&2; cat "$work/server.log" >&2; exit 1; }
  tcp=$port
}

load() { "$build/server/load/velmora-load" --port "$tcp" -n "$n" --sources 50 --threads 6 --prefix storm "$@"; }

start_server
echo "cores $(nproc); $n accounts; server on tcp $tcp"
started=$(date +%s.%N)
load -t 1 --ramp 500 >"$work/setup.txt" 2>&1 || { echo "login_storm: the first run failed" >&2; cat "$work/setup.txt" >&2; exit 1; }
awk -v t0="$started" -v t1="$(date +%s.%N)" 'BEGIN { printf "first run (register and log in each account): %.1f s\n", t1 - t0 }'
kill "$server_pid" && wait "$server_pid" 2>/dev/null || true
server_pid=
start_server
echo "== restarted; returning clients (zone login with the kept digest)"
load --storm --returning || true
echo "== every player logging in again with the password"
load --storm || true
