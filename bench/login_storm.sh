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
# shellcheck source=bench/server.sh
. "$root/bench/server.sh"
# shellcheck disable=SC2086
start_server() { bench_server login_storm --max-connections 30000 ${VELMORA_SERVER_ARGS:-}; }

load() { "$build/server/load/velmora-load" --port "$tcp" -n "$n" --sources 50 --threads 6 --prefix storm "$@"; }

start_server
echo "cores $(nproc); $n accounts; server on tcp $tcp"
started=$(date +%s.%N)
load -t 1 --ramp 500 >"$work/setup.txt" 2>&1 || { echo "login_storm: the first run failed" >&2; cat "$work/setup.txt" >&2; exit 1; }
awk -v t0="$started" -v t1="$(date +%s.%N)" 'BEGIN { printf "first run (register and log in each account): %.1f s\n", t1 - t0 }'
bench_server_stop
start_server
echo "== restarted; returning clients (zone login with the kept digest)"
load --storm --returning || true
echo "== every player logging in again with the password"
load --storm || true
