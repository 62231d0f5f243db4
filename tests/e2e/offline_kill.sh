#!/usr/bin/env bash
# Play against the computer, then kill the game with SIGKILL while its bundled server runs:
# the server must go too (no cleanup code of the game runs on SIGKILL).
# Usage: offline_kill.sh CLIENT ASSETS
set -u
client=$1
assets=$2
work=$(mktemp -d "${TMPDIR:-/tmp}/velmora-kill.XXXXXX")
game_pid=
server_pid=
cleanup() {
  [ -n "$game_pid" ] && kill -9 "$game_pid" 2>/dev/null
  [ -n "$server_pid" ] && kill -9 "$server_pid" 2>/dev/null
  rm -rf "$work"
}
trap cleanup EXIT

# Gone, or a zombie waiting for whoever adopted it.
alive() { [ -e "/proc/$1" ] && ! grep -q '^[0-9]* (.*) Z' "/proc/$1/stat" 2>/dev/null; }

SDL_AUDIODRIVER=dummy "$client" --headless --autoplay --until settlement --timeout 120 \
  --data "$work/client" --assets "$assets" >"$work/client.log" 2>&1 &
game_pid=$!
for _ in $(seq 1 300); do
  server_pid=$(pgrep -P "$game_pid" | head -n 1)
  [ -n "$server_pid" ] && grep -q "listening on" "$work/client/server.log" 2>/dev/null && break
  server_pid=
  alive "$game_pid" || break
  sleep 0.1
done
if [ -z "$server_pid" ]; then
  echo "the game started no server" >&2
  grep -v '^engine:' "$work/client.log" >&2
  exit 1
fi
# Let the game get into the server (logged in), then kill it without warning.
grep -q "logged in to the computer's server" "$work/client.log" || sleep 2
kill -9 "$game_pid"
wait "$game_pid" 2>/dev/null
game_pid=
for _ in $(seq 1 100); do
  alive "$server_pid" || break
  sleep 0.1
done
if alive "$server_pid"; then
  echo "velmora-server $server_pid outlived the killed game" >&2
  tail -5 "$work/client/server.log" >&2
  exit 1
fi
server_pid=
echo "the game was killed; its server $server_pid stopped with it"
tail -3 "$work/client/server.log"
