#!/usr/bin/env bash
# The server's curve under velmora-load: one fresh velmora-server, then a run at each connection
# count, printing the load generators' figures with the server's CPU over the measured window and
# its peak memory, and each run's ratios to the anchor run (the 10 000 run when there is one, else
# the first). Password hashing is made cheap (--scrypt-n) so logging the accounts in does not
# dominate; the measured requests never hash. The connections come from 50 loopback addresses
# (the server shares its hashing out per address) and the server's game cap is raised past the
# largest count. A run past 9 000 connections is split over several generator processes (a
# process holds a player's login link and game link at once, within its own descriptor limit),
# which measure one window together (--go-at).
#
# Environment: VELMORA_SERVER_ARGS adds server flags; VELMORA_SERVER_DEFAULTS=1 starts the server
# with no flag but its ports and data folder (every other setting at its default, password hashing
# too); VELMORA_SERVER_BIN runs another server program (an older build) with this build's
# generator; VELMORA_LOAD_ENCRYPT=1 has every connection fetch its key and encrypt its packets;
# VELMORA_PERF=1 samples the game thread with perf over each window and prints its share of samples
# inside epoll_ctl (VELMORA_PERF_OUT names a folder to keep the samples in). Each run prints the
# server's context switches per second over the window too, the machine's idle cores and load
# average, and how long the server's threads waited for a CPU: a run the machine starved (other
# builds on it) shows latencies of 100 ms and more that are not the server's. Usage:
#   bench/load_curve.sh [build] [seconds] [connections...]     e.g. bench/load_curve.sh build/release 30 1000 10000 19800
set -euo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)
build=${1:-$root/build/release}
seconds=${2:-30}
shift $(( $# > 2 ? 2 : $# ))
counts=("$@")
[ ${#counts[@]} -gt 0 ] || counts=(1000 3000 5000)
# shellcheck source=bench/server.sh
. "$root/bench/server.sh"
flags=()
if [ -z "${VELMORA_SERVER_DEFAULTS:-}" ]; then
  flags=(--scrypt-n 1024 --max-connections 30000)
  # The web ports' share of the descriptors goes to the game: the bench opens no web links.
  server_has --max-http-connections && flags+=(--max-http-connections 64)
fi
# shellcheck disable=SC2086
bench_server load_curve "${flags[@]}" ${VELMORA_SERVER_ARGS:-}
ticks=$(getconf CLK_TCK)
cpu() { awk '{print $14 + $15}' "/proc/$server_pid/stat"; }
switches() { cat /proc/"$server_pid"/task/*/status | awk '/ctxt_switches/ { n += $2 } END { print n }'; }
# The machine's idle CPU seconds (all cores) and the server's threads' time spent runnable but not
# on a CPU (schedstat's run delay): a run whose server waited for a CPU measured the machine's
# other work, not the server.
idle() { awk '/^cpu / { print $5 }' /proc/stat; }
runwait() { cat /proc/"$server_pid"/task/*/schedstat | awk '{ n += $2 } END { printf "%.0f", n / 1e6 }'; }
echo "cores $(nproc); server pid $server_pid on tcp $tcp; $seconds s a run; server flags: ${flags[*]} ${VELMORA_SERVER_ARGS:-}"
anchor=
for n in "${counts[@]}"; do [ "$n" = 10000 ] && anchor=10000; done
[ -n "$anchor" ] || anchor=${counts[0]}
declare -A p99s cpus delivereds
for n in "${counts[@]}"; do
  generators=$(( (n + 8999) / 9000 ))
  ramp=1000
  # Everyone in by then (at the ramp's pace, with room to spare): the window starts there for all.
  go_at=$(awk -v now="$(date +%s.%N)" -v n="$n" -v r="$ramp" 'BEGIN { printf "%.3f", now + n / r + 5 + n / 2000 }')
  before=$(cpu)
  start=$(date +%s.%N)
  pids=()
  for g in $(seq 1 "$generators"); do
    share=$(( n / generators + (g <= n % generators ? 1 : 0) ))
    "$build/server/load/velmora-load" --port "$tcp" -n "$share" -t "$seconds" --ramp $(( ramp / generators )) --sources 50 \
      --threads $(( 6 / generators > 2 ? 6 / generators : 3 )) --server-pid "$server_pid" --prefix "c${n}g${g}x" \
      --go-at "$go_at" ${VELMORA_LOAD_ENCRYPT:+--https-port "$https"} >"$work/load-$n-$g.txt" 2>&1 &
    pids+=($!)
  done
  # The server's threads' context switches over the window: each is a sleep and a wake-up.
  ( sleep "$(awk -v t="$go_at" -v now="$(date +%s.%N)" 'BEGIN { d = t - now + 1; print (d > 0 ? d : 0) }')"
    span=$(( seconds > 4 ? seconds - 2 : seconds ))
    a=$(switches); i0=$(idle); w0=$(runwait); l0=$(cut -d' ' -f1 /proc/loadavg)
    sleep "$span"
    b=$(switches); i1=$(idle); w1=$(runwait); l1=$(cut -d' ' -f1 /proc/loadavg)
    echo "server: $(( (b - a) / span )) context switches/s over the window"
    awk -v i="$((i1 - i0))" -v w="$((w1 - w0))" -v s="$span" -v hz="$ticks" -v l0="$l0" -v l1="$l1" 'BEGIN {
      printf "machine: %.1f cores idle over the window, load average %s -> %s; server threads waiting for a CPU %.2f s a second%s\n",
             i / hz / s, l0, l1, w / 1000 / s, (w / 1000 / s > 1 ? " (CPU-starved: the figures are the machine'"'"'s)" : "") }' ) \
    >"$work/switches-$n.txt" 2>/dev/null &
  switches_pid=$!
  perf_pid=
  if [ -n "${VELMORA_PERF:-}" ]; then
    # The game thread is the process's first: sampled over the shared window only.
    ( sleep "$(awk -v t="$go_at" -v now="$(date +%s.%N)" 'BEGIN { d = t - now + 1; print (d > 0 ? d : 0) }')"
      exec perf record -q -F 499 -g -t "$server_pid" -o "${VELMORA_PERF_OUT:-$work}/perf-$n.data" -- sleep $(( seconds > 4 ? seconds - 2 : seconds )) ) \
      >/dev/null 2>&1 &
    perf_pid=$!
  fi
  for pid in "${pids[@]}"; do wait "$pid" || true; done
  [ -n "$perf_pid" ] && wait "$perf_pid" || true
  wait "$switches_pid" || true
  end=$(date +%s.%N)
  after=$(cpu)
  rss=$(awk '/VmHWM/ {print $2 / 1024 " MiB"}' "/proc/$server_pid/status")
  echo "== $n connections ($generators generator$([ "$generators" -gt 1 ] && echo s))"
  for g in $(seq 1 "$generators"); do
    [ "$generators" -gt 1 ] && echo "-- generator $g"
    cat "$work/load-$n-$g.txt"
  done
  # The run as one: the worst generator's p99, every generator's requests and errors; the
  # server's CPU over the window as the first generator read it.
  summary=$(cat "$work"/load-"$n"-*.txt | awk '
    /^connections/ { split($0, a, /[ ,]+/); conns += a[2]; logged += a[5] }
    /^latency/ { for (i = 1; i <= NF; i++) if ($i == "p99") { v = $(i + 1) + 0; if (v > p99) p99 = v } }
    /^offered/ { offered += $2; delivered += $5 + 0 }
    /^server CPU/ && !seen { cpu = $3; seen = 1 }
    /^errors/ { errors += $2 }
    END { printf "%d %d %.2f %.0f %.0f %s %d", conns, logged, p99, offered, delivered, cpu == "" ? "nan" : cpu, errors }')
  read -r conns logged p99 offered delivered wcpu errors <<<"$summary"
  awk -v c="$conns" -v l="$logged" -v p="$p99" -v o="$offered" -v d="$delivered" -v w="$wcpu" -v e="$errors" -v s="$seconds" 'BEGIN {
    printf "run: %d connections, %d logged in, p99 %.2f ms (worst generator), delivered %.0f of %.0f requests/s (%.4f), errors %d, server %.2f cores over the window\n",
           c, l, p, d, o, (o > 0 ? d / o : 0), e, w / s }'
  awk -v t0="$start" -v t1="$end" -v c0="$before" -v c1="$after" -v hz="$ticks" -v rss="$rss" 'BEGIN {
    printf "server CPU %.1f s over %.1f s of wall (%.0f%% of a core, logins included); peak RSS %s\n",
           (c1 - c0) / hz, t1 - t0, 100 * (c1 - c0) / hz / (t1 - t0), rss }'
  cat "$work/switches-$n.txt"
  perf_data=${VELMORA_PERF_OUT:-$work}/perf-$n.data
  if [ -n "${VELMORA_PERF:-}" ] && [ -s "$perf_data" ]; then
    perf script -i "$perf_data" 2>/dev/null | awk '
      /^[^ \t]/ { if (inside) hit++; total++; inside = 0; next }
      /epoll_ctl/ { inside = 1 }
      END { if (inside) hit++; if (total) printf "game thread: %d samples, %.1f%% inside epoll_ctl\n", total, 100 * hit / total }'
  fi
  p99s[$n]=$p99
  cpus[$n]=$wcpu
  delivereds[$n]=$(awk -v o="$offered" -v d="$delivered" 'BEGIN { print (o > 0 ? d / o : 0) }')
done
echo "== ratios to the $anchor run"
for n in "${counts[@]}"; do
  awk -v n="$n" -v a="$anchor" -v p="${p99s[$n]}" -v pa="${p99s[$anchor]}" -v c="${cpus[$n]}" -v ca="${cpus[$anchor]}" \
      -v d="${delivereds[$n]}" -v da="${delivereds[$anchor]}" 'BEGIN {
    printf "%6d connections: p99 %.2fx, server CPU %.2fx, delivered share %.4fx (connections %.2fx)\n",
           n, (pa > 0 ? p / pa : 0), (ca > 0 ? c / ca : 0), (da > 0 ? d / da : 0), n / a }'
done
