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
# shellcheck source=bench/server.sh
. "$root/bench/server.sh"
VELMORA_ASSET_DIR="$build/assets" bench_server idle_table --bots 3 --bot-wait-ms 200 --start-countdown-ms 600000
SDL_AUDIODRIVER=dummy xvfb-run -a -s "-screen 0 1280x800x24" \
  "$build/app/velmora" --config-url "http://127.0.0.1:$http/qmv.txt" --data "$work/client" --assets "$build/assets" \
  --autoplay --until seated --idle "$seconds" --timeout $((seconds + 120)) 2>&1 | tee "$work/client.log" | grep -E "^autoplay: (idle|reached|table|switch)|failed" || { tail -20 "$work/client.log"; exit 1; }
