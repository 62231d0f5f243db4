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
. "$(dirname "$0")/server.sh"
cleanup() {
  stop_server
  rm -rf "$work"
}
trap cleanup EXIT
# shellcheck disable=SC2086 # the extra flags are split on purpose
start_server "$server" "$assets" ${E2E_SERVER_ARGS:-} || exit 1

SDL_AUDIODRIVER=dummy "$client" --headless --autoplay --until "$goal" --timeout "$timeout" \
  --config-url "http://127.0.0.1:$http/qmv.txt" --data "$work/client" --assets "$assets" ${E2E_CLIENT_ARGS:-} \
  >"$work/client.log" 2>&1
status=$?
grep -v '^engine:' "$work/client.log"
check_steps "$work/client.log" "$@" || { [ "$status" -eq 0 ] && status=1; }
if [ "$status" -ne 0 ]; then
  echo "---- server log" >&2
  tail -40 "$work/server.log" >&2
fi
exit "$status"
