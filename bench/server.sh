# Sourced by the bench scripts: a velmora-server on free ports in a scratch folder, stopped and
# the folder removed when the script exits. Needs $build; sets $work, $server_pid, $tcp, $http.
# VELMORA_SERVER_BIN runs another server program (an older build, side by side) with this build's
# load generator; VELMORA_SERVER_WRAP is a command put before it (prlimit --nofile=512:512 --).
work=$(mktemp -d)
server_pid=
cleanup() {
  [ -n "$server_pid" ] && kill "$server_pid" 2>/dev/null && wait "$server_pid" 2>/dev/null
  # VELMORA_SERVER_LOG keeps the server's log where it names.
  [ -n "${VELMORA_SERVER_LOG:-}" ] && cp "$work/server.log" "$VELMORA_SERVER_LOG" 2>/dev/null
  rm -rf "$work"
}
trap cleanup EXIT

# bench_server NAME [server flags...]: starts it on $work/server (again on the same folder and game
# port when it ran before) and waits until it listens.
bench_server() {
  local name=$1
  shift
  # shellcheck disable=SC2086
  ${VELMORA_SERVER_WRAP:-} "${VELMORA_SERVER_BIN:-$build/server/velmora-server}" --data "$work/server" --tcp-port "${tcp:-0}" --ws-port 0 --http-port 0 --https-port 0 "$@" \
    >"$work/server.log" 2>&1 &
  server_pid=$!
  local line=
  for _ in $(seq 1 100); do
    line=$(grep -m1 'listening on' "$work/server.log" || true)
    [ -n "$line" ] && break
    sleep 0.1
  done
  [ -n "$line" ] || { echo "$name: velmora-server did not start" >&2; cat "$work/server.log" >&2; exit 1; }
  tcp=$(sed -n 's/.*: tcp \([0-9]*\),.*/\1/p' <<<"$line")
  http=$(sed -n 's/.* http \([0-9]*\);.*/\1/p' <<<"$line")
  https=$(sed -n 's/.*; https \([0-9]*\);.*/\1/p' <<<"$line")
}

# server_has FLAG: whether the server program knows FLAG (an older build may not).
server_has() { "${VELMORA_SERVER_BIN:-$build/server/velmora-server}" --help 2>/dev/null | grep -q -- "$1"; }

# bench_server_stop: a clean stop, as an operator's restart does.
bench_server_stop() {
  kill "$server_pid" 2>/dev/null && wait "$server_pid" 2>/dev/null
  server_pid=
}
