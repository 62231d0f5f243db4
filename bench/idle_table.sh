#!/usr/bin/env bash
# CPU share of the game idling at a table in a real window: a virtual X display, a velmora-server
# whose start countdown outlasts the measurement, and the autoplay seated at a table of bots where
# nothing moves but the countdown label. Prints the autoplay's own figure (process CPU over wall
# time, every thread, and the frames run and drawn). Usage: bench/idle_table.sh [build] [seconds]
set -euo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)
build=${1:-$root/build/release}
seconds=${2:-30}
command -v xvfb-run >/dev/null || { echo "idle_table: xvfb-run is missing (scripts/setup installs it)" >&2; exit 1; }
work=$(mktemp -d)
server_pid=
cleanup() {
  [ -n "$server_pid" ] && kill "$server_pid" 2>/dev/null && wait "$server_pid" 2>/dev/null
  rm -rf "$work"
}
trap cleanup EXIT
VELMORA_ASSET_DIR="$build/assets" "$build/server/velmora-server" --data "$work/server" --tcp-port 0 --ws-port 0 \
  --http-port 0 --bots 3 --bot-wait-ms 200 --start-countdown-ms 600000 >"$work/server.log" 2>&1 &
server_pid=$!
http=
for _ in $(seq 1 100); do
  http=$(sed -n 's/.*listening on .* http \([0-9]*\);.*/\1/p' "$work/server.log")
  [ -n "$http" ] && break
  sleep 0.1
done
[ -n "$http" ] || { echo "idle_table: velmora-server did not start" >&2; cat "$work/server.log" >&2; exit 1; }
SDL_AUDIODRIVER=dummy xvfb-run -a -s "-screen 0 1280x800x24" \
  "$build/app/velmora" --config-url "http://127.0.0.1:$http/qmv.txt" --data "$work/client" --assets "$build/assets" \
  --autoplay --until seated --idle "$seconds" --timeout $((seconds + 120)) 2>&1 | tee "$work/client.log" | grep -E "^autoplay: (idle|reached|table|switch)|failed" || { tail -20 "$work/client.log"; exit 1; }
