#!/usr/bin/env bash
# Peak resident memory (VmHWM from /proc) of whole headless matches, played to the settlement
# against velmora-server with bots, for one or two builds taken in turn.
# Usage: bench/match_memory.sh RUNS BUILD [ANCHOR_BUILD]
# BUILD and ANCHOR_BUILD are release build folders (velmora, velmora-server and assets in each);
# with an anchor, each figure is also printed as a ratio against the anchor's median.
set -euo pipefail
runs=$1
shift
work=$(mktemp -d "${TMPDIR:-/tmp}/velmora-memory.XXXXXX")
trap 'stop_server; rm -rf "$work"' EXIT
. "$(dirname "$0")/../tests/e2e/server.sh"

# One match; prints the client's peak in KiB, or fails when the match did not reach the settlement.
one() {
  local build=$1 peak=0 pid line
  rm -rf "$work/server" "$work/client"
  start_server "$build/server/velmora-server" "$build/assets" >&2
  SDL_AUDIODRIVER=dummy "$build/app/velmora" --headless --autoplay --until settlement --timeout 240 \
    --config-url "http://127.0.0.1:$http/qmv.txt" --data "$work/client" --assets "$build/assets" >"$work/client.log" 2>&1 &
  pid=$!
  # The high-water mark only grows: the last reading before the exit is the peak.
  while kill -0 "$pid" 2>/dev/null; do
    line=$(grep VmHWM "/proc/$pid/status" 2>/dev/null || true)
    [ -n "$line" ] && peak=$(awk '{print $2}' <<<"$line")
    sleep 0.05
  done
  local status=0
  wait "$pid" || status=$?
  stop_server
  if [ "$status" -ne 0 ]; then
    tail -20 "$work/client.log" >&2
    return 1
  fi
  echo "$peak"
}

median() { sort -n | awk '{a[NR]=$1} END {print (NR % 2) ? a[(NR+1)/2] : (a[NR/2] + a[NR/2+1]) / 2}'; }

builds=("$@")
for ((i = 0; i < runs; ++i)); do
  for b in "${!builds[@]}"; do one "${builds[$b]}" >>"$work/peaks.$b"; done
done
anchor=
for ((b = ${#builds[@]} - 1; b >= 0; --b)); do
  m=$(median <"$work/peaks.$b")
  mib=$(awk -v k="$m" 'BEGIN {printf "%.1f", k / 1024}')
  all=$(sort -n "$work/peaks.$b" | awk '{printf "%s%.1f", (NR > 1 ? " " : ""), $1 / 1024}')
  ratio=
  if [ ${#builds[@]} -gt 1 ] && [ "$b" -eq $((${#builds[@]} - 1)) ]; then anchor=$m; ratio="(anchor)"; fi
  [ -n "$anchor" ] && [ "$b" -lt $((${#builds[@]} - 1)) ] && ratio=$(awk -v a="$m" -v z="$anchor" 'BEGIN {printf "x%.3f of the anchor", a / z}')
  printf '%-40s peak RSS median %7s MiB over %d runs (%s) %s\n' "${builds[$b]}" "$mib" "$runs" "$all" "$ratio"
done
