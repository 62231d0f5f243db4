#!/usr/bin/env bash
# The way back after a restart: the autoplay sits at a table of velmora-server, presses the home
# key during the match and the game is killed (as a phone kills a game in the background); the
# game started again on the same data folder within the deadline must come back to the table
# without passing the main menu. Each run's steps are printed.
# Usage: restart.sh SERVER CLIENT ASSETS TIMEOUT
set -u
server=$1
client=$2
assets=$3
timeout=$4
work=$(mktemp -d "${TMPDIR:-/tmp}/velmora-e2e.XXXXXX")
. "$(dirname "$0")/server.sh"
client_pid=
cleanup() {
  [ -n "$client_pid" ] && kill -9 "$client_pid" 2>/dev/null
  stop_server
  rm -rf "$work"
}
trap cleanup EXIT
start_server "$server" "$assets" || exit 1
run_client() {
  SDL_AUDIODRIVER=dummy "$client" --headless --autoplay --route restart --until "$2" --timeout "$timeout" \
    --config-url "http://127.0.0.1:$http/qmv.txt" --data "$work/client" --assets "$assets" >"$1" 2>&1
}

# The first run: to the table, the home key, then killed.
run_client "$work/first.log" settlement &
client_pid=$!
killed=
for _ in $(seq 1 $((timeout * 10))); do
  if grep -q "autoplay: .*the game may now be killed" "$work/first.log"; then
    sleep 0.5
    kill -9 "$client_pid" 2>/dev/null
    wait "$client_pid" 2>/dev/null
    killed=1
    break
  fi
  kill -0 "$client_pid" 2>/dev/null || break
  sleep 0.1
done
client_pid=
echo "---- first run"
grep -v '^engine:' "$work/first.log"
if [ -z "$killed" ]; then
  echo "the first run never pressed the home key at the table" >&2
  tail -40 "$work/server.log" >&2
  exit 1
fi
echo "autoplay: the game was killed in the background"

# The second run on the same data folder, well within the 300 s.
run_client "$work/second.log" table
status=$?
echo "---- second run"
grep -v '^engine:' "$work/second.log"
check_steps "$work/second.log" "the saved account" "back at the table .* without passing the main menu" ||
  { [ "$status" -eq 0 ] && status=1; }
if [ "$status" -ne 0 ]; then
  echo "---- server log" >&2
  tail -40 "$work/server.log" >&2
fi
exit "$status"
