#!/usr/bin/env bash
# The server's curve under velmora-load: one fresh velmora-server, then a run at each connection
# count, printing the load generator's figures with the server's CPU share over the run and its
# peak memory. Password hashing is made cheap (--scrypt-n) so logging the accounts in does not
# dominate; the measured requests never hash. The connections come from 50 loopback addresses
# (the server shares its hashing out per address) and the server's connection cap is raised
# past the largest count. Extra server flags go in VELMORA_SERVER_ARGS; VELMORA_LOAD_ENCRYPT=1 has
# every connection fetch its key and encrypt its packets. Usage:
#   bench/load_curve.sh [build] [seconds] [connections...]     e.g. bench/load_curve.sh build/release 30 1000 3000 5000
set -euo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)
build=${1:-$root/build/release}
seconds=${2:-30}
shift $(( $# > 2 ? 2 : $# ))
counts=("$@")
[ ${#counts[@]} -gt 0 ] || counts=(1000 3000 5000)
# shellcheck source=bench/server.sh
. "$root/bench/server.sh"
# shellcheck disable=SC2086
bench_server load_curve --scrypt-n 1024 --max-connections 30000 ${VELMORA_SERVER_ARGS:-}
ticks=$(getconf CLK_TCK)
cpu() { awk '{print $14 + $15}' "/proc/$server_pid/stat"; }
echo "cores $(nproc); server pid $server_pid on tcp $tcp; $seconds s a run"
for n in "${counts[@]}"; do
  before=$(cpu)
  start=$(date +%s.%N)
  "$build/server/load/velmora-load" --port "$tcp" -n "$n" -t "$seconds" --ramp 1000 --sources 50 --threads 6 \
    --server-pid "$server_pid" --prefix "c${n}x" ${VELMORA_LOAD_ENCRYPT:+--https-port "$https"} >"$work/load-$n.txt" 2>&1 || true
  end=$(date +%s.%N)
  after=$(cpu)
  rss=$(awk '/VmHWM/ {print $2 / 1024 " MiB"}' "/proc/$server_pid/status")
  echo "== $n connections"
  cat "$work/load-$n.txt"
  awk -v t0="$start" -v t1="$end" -v c0="$before" -v c1="$after" -v hz="$ticks" -v rss="$rss" 'BEGIN {
    printf "server CPU %.1f s over %.1f s of wall (%.0f%% of a core, logins included); peak RSS %s\n",
           (c1 - c0) / hz, t1 - t0, 100 * (c1 - c0) / hz / (t1 - t0), rss }'
done
