#!/usr/bin/env bash
# velmora-server on free loopback ports with a fresh data folder and quick bots, then the client
# headless, playing by touches until GOAL within TIMEOUT seconds. Every STEP must appear among the
# autoplay's printed steps (a grep pattern each); the client's exit code is the result.
# Usage: autoplay.sh SERVER CLIENT ASSETS GOAL TIMEOUT STEP...
# E2E_SERVER_ARGS and E2E_CLIENT_ARGS add arguments to the server's and the client's command lines.
set -u
server=$1
client=$2
assets=$3
goal=$4
timeout=$5
shift 5
work=$(mktemp -d "${TMPDIR:-/tmp}/velmora-e2e.XXXXXX")
server_pid=
cleanup() {
  if [ -n "$server_pid" ]; then kill "$server_pid" 2>/dev/null; wait "$server_pid" 2>/dev/null; fi
  rm -rf "$work"
}
trap cleanup EXIT

VELMORA_ASSET_DIR="$assets" "$server" --data "$work/server" --tcp-port 0 --ws-port 0 --http-port 0 --bots 3 \
  --bot-wait-ms 200 --bot-pace-ms 100 ${E2E_SERVER_ARGS:-} >"$work/server.log" 2>&1 &
server_pid=$!
http=
for _ in $(seq 1 100); do
  http=$(sed -n 's/.*listening on .* http \([0-9]*\);.*/\1/p' "$work/server.log")
  [ -n "$http" ] && break
  if ! kill -0 "$server_pid" 2>/dev/null; then break; fi
  sleep 0.1
done
if [ -z "$http" ]; then
  echo "velmora-server did not start:" >&2
  cat "$work/server.log" >&2
  exit 1
fi

SDL_AUDIODRIVER=dummy "$client" --headless --autoplay --until "$goal" --timeout "$timeout" \
  --config-url "http://127.0.0.1:$http/qmv.txt" --data "$work/client" --assets "$assets" ${E2E_CLIENT_ARGS:-} \
  >"$work/client.log" 2>&1
status=$?
grep -v '^engine:' "$work/client.log"
for step in "$@"; do
  if ! grep -q "autoplay: .*$step" "$work/client.log"; then
    echo "missing step: $step" >&2
    [ "$status" -eq 0 ] && status=1
  fi
done
if [ "$status" -ne 0 ]; then
  echo "---- server log" >&2
  tail -40 "$work/server.log" >&2
fi
exit "$status"
