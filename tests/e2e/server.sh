# Sourced by the e2e scripts: velmora-server on free loopback ports with quick bots and a fresh
# data folder under $work. Sets server_pid and http (the content port) or says why it did not start.
# Usage: start_server SERVER ASSETS [extra server flags...]
start_server() {
  local server=$1 assets=$2
  shift 2
  server_bin=$server
  VELMORA_ASSET_DIR="$assets" "$server" --data "$work/server" --tcp-port 0 --ws-port 0 --http-port 0 --https-port 0 --bots 3 \
    --bot-wait-ms 200 --bot-pace-ms 100 "$@" >"$work/server.log" 2>&1 &
  server_pid=$!
  http=
  for _ in $(seq 1 100); do
    http=$(sed -n 's/.*listening on .* http \([0-9]*\);.*/\1/p' "$work/server.log")
    [ -n "$http" ] && return 0
    kill -0 "$server_pid" 2>/dev/null || break
    sleep 0.1
  done
  echo "velmora-server did not start:" >&2
  cat "$work/server.log" >&2
  return 1
}

# Stops the server and audits the money it kept; a failed audit fails the script (a trap's exit too).
stop_server() {
  if [ -n "${server_pid:-}" ]; then kill "$server_pid" 2>/dev/null; wait "$server_pid" 2>/dev/null; fi
  server_pid=
  if [ -n "${server_bin:-}" ] && [ -f "$work/server/velmora.db" ]; then
    "$server_bin" --audit --data "$work/server" >"$work/audit.log" 2>&1 || {
      echo "money audit failed:" >&2
      cat "$work/audit.log" >&2
      exit 1
    }
  fi
}

# Every STEP must appear among the autoplay's printed steps in LOG; prints the missing ones.
check_steps() {
  local log=$1 missing=0
  shift
  for step in "$@"; do
    if ! grep -q "autoplay: .*$step" "$log"; then
      echo "missing step: $step" >&2
      missing=1
    fi
  done
  return $missing
}
