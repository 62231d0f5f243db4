#!/usr/bin/env bash
# One machine against everyone else: a velmora-server with every default, a flood from 127.0.0.1
# (N game connections that only do the handshake and N HTTP requests that never finish, each
# opened again when the server closes it; bench/door_flood.py), and meanwhile a real player on
# 127.0.0.2 logging in (guest, account, game zone, lobby: velmora-load, one connection) and the
# remote configuration fetched from 127.0.0.3, several times over the flood. Prints each try's
# time and the slowest. A descriptor limit (second argument) is set on the server with prlimit.
# With every default the player's password costs the default scrypt work; the flood is all from
# one address, so the per-address shares are what keep the doors open.
# Usage: bench/doors.sh [build] [descriptor limit] [N] [seconds]   e.g. bench/doors.sh build/release 512 5000 30
set -euo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)
build=${1:-$root/build/release}
limit=${2:-}
n=${3:-5000}
seconds=${4:-30}
# shellcheck source=bench/server.sh
. "$root/bench/server.sh"
[ -n "$limit" ] && export VELMORA_SERVER_WRAP="prlimit --nofile=$limit:$limit --"
bench_server doors
echo "server pid $server_pid, tcp $tcp, http $http, descriptors $(awk '/Max open files/ {print $4}' "/proc/$server_pid/limits")"
"$root/bench/door_flood.py" --tcp "$tcp" --http "$http" -n "$n" --seconds "$seconds" >"$work/flood.txt" 2>&1 &
flood=$!
sleep 3
worst_login=0
worst_config=0
tries=0
while kill -0 "$flood" 2>/dev/null && [ $tries -lt 8 ]; do
  tries=$((tries + 1))
  # From its first connection to the lobby's table list, as the generator times a storm.
  if "$build/server/load/velmora-load" --port "$tcp" -n 1 --storm --source-base 127.0.0.2 --prefix "door$tries" \
      >"$work/player.txt" 2>&1; then ok=in; else ok="NOT IN ($(grep -m1 '^  ' "$work/player.txt" | sed 's/^ *//'))"; fi
  login=$(sed -n 's/.*all in after \([0-9.]*\) s.*/\1/p' "$work/player.txt")
  login=${login:-10}
  config=$(curl -s -o "$work/qmv.txt" -w '%{time_total} %{http_code}' --max-time 10 --interface 127.0.0.3 \
    "http://127.0.0.1:$http/qmv.txt") || config="${config% *} failed"
  echo "try $tries: player $ok, login ${login} s; /qmv.txt ${config% *} s (HTTP ${config#* })"
  worst_login=$(awk -v a="$worst_login" -v b="$login" 'BEGIN { print (b > a ? b : a) }')
  worst_config=$(awk -v a="$worst_config" -v b="${config% *}" 'BEGIN { print (b > a ? b : a) }')
  sleep 2
done
wait "$flood" || true
tail -1 "$work/flood.txt"
echo "slowest: login ${worst_login} s, /qmv.txt ${worst_config} s over $tries tries"
grep -c "no login in time" "$work/server.log" | sed 's/^/server: closed for no login in time: /'
grep -m3 "connection refused\|newest link" "$work/server.log" || true
