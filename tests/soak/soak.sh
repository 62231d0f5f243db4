#!/usr/bin/env bash
# The fault soak: MATCHES matches of the autoplay against velmora-server through the fault
# proxy, one fault per match, the kinds taken in turn so every kind comes up. LANES lanes play
# side by side, each with its own server, proxy and account. After each match: the autoplay
# reached the settlement in time and came back from the fault within a bound, its balances equal
# the server database's, the cards it showed on each own turn equal the server's view of the
# table, no wait ended in a time-out notice, no sanitizer finding. Prints one line per fault kind
# and a totals line; the exit status is non-zero when any check failed. The server runs with
# --soak-hooks, so the soak can have it send a burst of events and answer its view of the cards.
# A cut "cut-MOMENT-Ns" takes the network away for N seconds; the server keeps sessions for 20 s,
# so shorter cuts are resumed unseen and longer ones take the way back through a new login, as
# does "cut-turn-no-resume", whose game never resumes. VELMORA_SOAK_CUTS=all plays every moment
# with cuts of 1, 5, 15 and 25 s.
# With MATCHES "matrix" it plays the state-by-fault matrix instead: every moment a player can be at
# a table under every fault kind, one match each, with one more check: every settled match
# re-scored from its moves (velmora-server --check-matches) gives the money that moved. With
# "slice" it plays one fault per moment, the kinds drawn in turn.
# Usage: soak.sh SERVER CLIENT PROXY SFSCLI ASSETS MATCHES|matrix|slice LANES OUT
set -u
server=$1
client=$2
proxy=$3
sfscli=$4
assets=$5
matches=$6
lanes=$7
out=$8
kinds=(cut-turn-1s cut-deal-5s cut-stilt-15s cut-settlement-1s cut-turn-no-resume stall-5s server-restart home-5s
  home-130s burst-in-background second-login)
if [ "${VELMORA_SOAK_CUTS:-}" = all ]; then
  kinds=()
  for moment in turn deal stilt settlement; do
    for seconds in 1 5 15 25; do kinds+=("cut-$moment-${seconds}s"); done
  done
  kinds+=(cut-turn-no-resume)
fi
# VELMORA_SOAK_KINDS="kind ..." plays only those.
[ -z "${VELMORA_SOAK_KINDS:-}" ] || read -r -a kinds <<<"$VELMORA_SOAK_KINDS"
# The matrix: the moments the autoplay names ("autoplay: moment NAME") and the fault kinds.
moments=(waiting deal stilt-choice host-pile-as-chooser host-pile-as-host host-pile-as-neither own-turn others-turn
  chiu-offer win-offer declaration-as-winner declaration-as-loser verdict settlement)
matrix_kinds=(cut stall-5s server-restart home-5s home-130s burst-in-background second-login kill-after-home
  seat-taken)
# Only between matches is a seat free for someone else: during a match the server holds it.
between_matches() { case "$1" in waiting | verdict | settlement) return 0 ;; esac; return 1; }
burst=150          # server events sent while the game is away: more than the event ring's 100 slots
recover_bound=60   # seconds from a fault to the next progress
match_timeout=240  # seconds for one whole match, fault included
command -v sqlite3 >/dev/null || { echo "soak: sqlite3 is missing (scripts/setup installs it)" >&2; exit 1; }

# The list of cells: "KIND" for the plain soak, "MOMENT:KIND" for the matrix and its slice.
cells=()
case "$matches" in
  matrix)
    for moment in "${moments[@]}"; do
      for kind in "${matrix_kinds[@]}"; do
        if [ "$kind" = seat-taken ] && ! between_matches "$moment"; then continue; fi
        cells+=("$moment:$kind")
      done
    done
    ;;
  slice)
    i=0
    for moment in "${moments[@]}"; do
      kind=${matrix_kinds[$((i % ${#matrix_kinds[@]}))]}
      if [ "$kind" = seat-taken ] && ! between_matches "$moment"; then kind=cut; fi
      cells+=("$moment:$kind")
      i=$((i + 1))
    done
    ;;
  *) for ((m = 1; m <= matches; m++)); do cells+=("${kinds[$(((m - 1) % ${#kinds[@]}))]}"); done ;;
esac
# VELMORA_SOAK_CELLS="MOMENT:KIND,..." plays only those cells of the matrix (to look at one again).
if [ -n "${VELMORA_SOAK_CELLS:-}" ]; then
  wanted=",$VELMORA_SOAK_CELLS,"
  kept=()
  for cell in "${cells[@]}"; do [[ "$wanted" == *",$cell,"* ]] && kept+=("$cell"); done
  cells=("${kept[@]}")
fi
count=${#cells[@]}
# Tries for a cell whose moment did not come (a quick win ended the match first, a role the deal did
# not give); the slice in the test run keeps to one.
tries=3
[ "$matches" = slice ] && tries=1
tries=${VELMORA_SOAK_TRIES:-$tries}

rm -rf "$out"
mkdir -p "$out"
now() { echo "${EPOCHREALTIME/[.,]/}"; }  # microseconds
ms_since() { echo $((($(now) - $1) / 1000)); }

# One lane: a server, a proxy in front of it and one account playing its share of the matches.
lane() {
  local n=$1 work="$out/lane$1"
  mkdir -p "$work"
  : >"$work/server.log"
  local account="sk$n$RANDOM$RANDOM" password="pw$RANDOM$RANDOM"
  local server_pid= proxy_pid= tcp= ws= http= starts=0 pport=
  local results="$work/results"
  : >"$results"

  # The proxy first (its port goes to the clients), then the server behind it.
  mkfifo "$work/proxy.in"
  "$proxy" --upstream 1 --lifetime 7200 <"$work/proxy.in" >"$work/proxy.log" 2>&1 &
  proxy_pid=$!
  exec {proxy_ctl}>"$work/proxy.in"
  for _ in $(seq 1 100); do
    pport=$(sed -n 's/^listening //p' "$work/proxy.log")
    [ -n "$pport" ] && break
    sleep 0.05
  done

  # Starts (or restarts, on the same ports and data) the server and points the proxy at it.
  start_lane_server() {
    VELMORA_ASSET_DIR="$assets" "$server" --data "$work/server" --tcp-port "${tcp:-0}" --ws-port "${ws:-0}" \
      --http-port "${http:-0}" --https-port 0 --public-tcp-port "$pport" --soak-hooks --bots 3 --bot-wait-ms 200 --bot-pace-ms 100 \
      >>"$work/server.log" 2>&1 &
    server_pid=$!
    local line=
    for _ in $(seq 1 100); do
      if [ "$(grep -c 'listening on' "$work/server.log")" -gt "$starts" ]; then
        line=$(grep 'listening on' "$work/server.log" | tail -n 1)
        break
      fi
      sleep 0.1
    done
    [ -n "$line" ] || return 1
    starts=$((starts + 1))
    tcp=$(sed -n 's/.* tcp \([0-9]*\),.*/\1/p' <<<"$line")
    ws=$(sed -n 's/.* ws \([0-9]*\),.*/\1/p' <<<"$line")
    http=$(sed -n 's/.* http \([0-9]*\);.*/\1/p' <<<"$line")
    echo "upstream $tcp" >&"$proxy_ctl"
  }
  if [ -z "$pport" ] || ! start_lane_server; then
    echo "soak: lane $n: the proxy or the server did not start" >&2
    echo "setup fail -1 0 0 0 0 0 0 lane-did-not-start - 0" >>"$results"
    return
  fi

  local m
  for ((m = n; m <= count; m += lanes)); do
    play_match "$m"
  done
  kill "$server_pid" 2>/dev/null
  wait "$server_pid" 2>/dev/null
  exec {proxy_ctl}>&-
  wait "$proxy_pid" 2>/dev/null
}

# Matches of the lane whose money is not what their moves give (velmora-server --check-matches).
wrong_settlements() {
  local report
  report=$("$server" --check-matches --data "$work/server" 2>/dev/null | tail -n 1)
  local n
  n=$(sed -n 's/^check-matches: [0-9]* matches, \([0-9]*\) wrong settlements, \([0-9]*\) unreadable$/\1 \2/p' <<<"$report")
  [ -n "$n" ] || { echo 0; return; }
  echo $((${n% *} + ${n#* }))
}

# The records of the matches settled since the last look (velmora-server --export-match): kept
# beside the log of a failed match so that it can be watched (velmora --replay FILE).
last_record=0
keep_records() {
  local m=$1 verdict=$2 id
  while id=$((last_record + 1)) &&
    "$server" --data "$work/server" --export-match "$id" "$work/match$m.record$id.json" >/dev/null 2>&1; do
    last_record=$id
    [ "$verdict" = fail ] || rm -f "$work/match$m.record$id.json"
  done
}

# The fault of this kind, now.
inject() {
  case "$1" in
    cut | cut-*-no-resume) echo cut >&"$proxy_ctl" ;;
    cut-*s)
      local seconds=${1##*-}
      echo "cut $((${seconds%s} * 1000))" >&"$proxy_ctl" ;;
    seat-taken)
      # The link goes and stays away long enough for the seat to be given to someone else.
      echo "upstream 1" >&"$proxy_ctl"
      echo cut >&"$proxy_ctl"
      sleep 3
      echo "upstream $tcp" >&"$proxy_ctl"
      ;;
    kill-after-home)
      # The phone's way: the game in the background, then killed, then started again on its data.
      echo "home 600" >&"$client_ctl"
      sleep 2
      kill -9 "$client_pid" 2>/dev/null
      wait "$client_pid" 2>/dev/null
      exec {client_ctl}>&-
      echo "soak: the game was killed and is started again" >>"$log"
      start_client
      ;;
    stall-5s) echo "stall 5000" >&"$proxy_ctl" ;;
    server-restart)
      kill -9 "$server_pid" 2>/dev/null
      wait "$server_pid" 2>/dev/null
      sleep 1
      start_lane_server || echo "soak: the server did not restart" >>"$log"
      ;;
    home-5s) echo "home 5" >&"$client_ctl" ;;
    home-130s) echo "home 2 130" >&"$client_ctl" ;;
    burst-in-background)
      echo "home 6" >&"$client_ctl"
      sleep 2
      curl -fsS "http://127.0.0.1:$http/soak/burst?user=$account&count=$burst" >"$work/burst$m.log" 2>&1 ||
        inject_error="burst-not-sent"
      ;;
    second-login)
      # Straight to the server, as another device would; the game sends the password's MD5.
      "$sfscli" --host 127.0.0.1 --port "$tcp" --zone Authen --user "$account" \
        --password "$(printf %s "$password" | md5sum | cut -d' ' -f1)" \
        --wait 1 --timeout 10 >"$work/second$m.log" 2>&1
      ;;
  esac
}

# One match of the lane's account with one fault, then the checks; a result line.
play_match() {
  local m=$1 attempt=${2:-1}
  local cell=${cells[$((m - 1))]} moment= kind
  kind=${cell#*:}
  [ "$kind" = "$cell" ] || moment=${cell%%:*}
  local log="$work/match$m.log"
  [ "$attempt" -eq 1 ] || mv "$log" "$work/match$m.try$((attempt - 1)).log"
  # Moments after a match, and roles that come with a later match, need more than one match.
  local play_matches=1
  case "$moment" in
    verdict | settlement | host-pile-as-host | host-pile-as-neither | chiu-offer | win-offer | declaration-as-winner)
      play_matches=3 ;;
  esac
  local before_wrong
  before_wrong=$(wrong_settlements)
  # A cut at the last match's settlement may outlast it: the network is back for this one.
  echo "cut 0" >&"$proxy_ctl"
  # After a cut at the settlement the game stays long enough to see the link come back.
  local linger=12
  case "$kind" in cut-settlement-*s) local cut=${kind##*-}; linger=$((${cut%s} + 12)) ;; esac
  local resume=()
  [ "${kind%-no-resume}" = "$kind" ] || resume=(--no-resume)
  # A seat is given to someone else only once the game has let its session go.
  [ "$kind" = seat-taken ] && resume=(--no-resume)
  local client_pid= client_ctl=
  start_client() {
    rm -f "$work/client.in"
    mkfifo "$work/client.in"
    SDL_AUDIODRIVER=dummy "$client" "${resume[@]}" --headless --autoplay --until settlement --matches "$play_matches" \
      --timeout $((match_timeout * play_matches)) --linger "$linger" \
      --control --account "$account" --password "$password" --config-url "http://127.0.0.1:$http/qmv.txt" \
      --check-cards "http://127.0.0.1:$http/soak/table" \
      --data "$work/client" --assets "$assets" <"$work/client.in" >>"$log" 2>&1 &
    client_pid=$!
    exec {client_ctl}>"$work/client.in"
  }
  : >"$log"
  start_client

  # Watch the play and put the fault in at its moment; then wait for the way back.
  local injected= injected_at=0 injected_line=0 injected_seen=0 recovered= recover_ms=-1 seen=0 at trigger inject_error=
  local resumed=0 lost_after=0 ended_meanwhile=
  local progress='draw from the stilt|discard|take |pass$|choose pile|claim the win|declare|dealt [0-9]+|settlement: the match is over'
  case "$kind" in
    cut-deal*) trigger='shows 4 seats' ;;
    cut-stilt*) trigger='as the stilt|dealt [0-9]+ cards' ;;
    cut-settlement*) trigger='settlement: the match is over'; progress='link back' ;;
    *) trigger='step: play the match' ;;
  esac
  # What the server is asked to arrange before each deal: the role at the piles, the 4-11 rule
  # under which wins are offered rather than taken at once.
  local arrange=
  case "$moment" in
    stilt-choice | host-pile-as-chooser) arrange=chooser ;;
    host-pile-as-host | host-pile-as-neither) arrange=chooser-next ;;
    win-offer) arrange=rule411 ;;
  esac
  if [ -n "$moment" ]; then
    trigger="moment $moment\$"
    # After the last match's verdict only the link coming back shows the way back.
    case "$moment" in verdict | settlement) progress="$progress|link back|moment (waiting|deal)" ;; esac
  fi
  # Progress counts once the game is back: after the link returned, after the home screen.
  local away=
  while kill -0 "$client_pid" 2>/dev/null; do
    local lines line
    lines=$(grep -c '' "$log")
    if [ "$lines" -gt "$seen" ]; then
      at=$seen
      while IFS= read -r line; do
        at=$((at + 1))
        if [ -z "$injected" ]; then
          # A role at the piles is the server's to give: ask for it before each deal.
          if [ -n "$arrange" ] && grep -Eq '^autoplay: (table .* shows 4 seats|moment settlement)' <<<"$line"; then
            for what in $arrange; do
              echo "soak: $what: $(curl -sS "http://127.0.0.1:$http/soak/arrange?user=$account&what=$what" 2>&1)" \
                >>"$work/hooks.log"
            done
          fi
          grep -Eq "^autoplay: .*($trigger)" <<<"$line" || continue
          [ -z "$moment" ] && [ "${kind#cut-deal}" != "$kind" ] && sleep 1.5  # the deal is under way
          injected_at=$(now)
          injected_line=$at
          injected_seen=$lines
          injected=1
          # These faults take the link (or the game) away: what was printed meanwhile is no way back.
          case "$kind" in cut* | server-restart | second-login | home-* | burst-* | kill-* | seat-*) away=1 ;; esac
          inject "$kind"
          # A game started again has a log of its own to read from here on.
          if [ "$kind" = kill-after-home ]; then
            lines=$(grep -c '' "$log")
            injected_seen=$lines
            injected_line=$lines
            away=
            break
          fi
        elif [ -z "$recovered" ]; then
          # During the stall nothing can have come back yet.
          [ "$kind" = stall-5s ] && [ "$(ms_since "$injected_at")" -lt 5000 ] && continue
          case "$line" in
            "autoplay: link lost" | "autoplay: home key"*) away=1 ;;
            "autoplay: link back" | "autoplay: back from the home screen") away= ;;
            # Resumed unseen: the screens never heard of the cut.
            "[sfs2x] link resumed"*)
              away=
              if [ "${kind#cut-settlement}" != "$kind" ]; then
                recovered=1
                recover_ms=$(ms_since "$injected_at")
              fi
              ;;
          esac
          if [ -z "$away" ] && grep -Eq "^autoplay: ($progress)" <<<"$line"; then
            recovered=1
            recover_ms=$(ms_since "$injected_at")
          fi
          # A match that ended while the fault held (a bot's quick declaration): the game coming
          # back afterwards is the way back there is.
          [ -n "$moment" ] && [ "$line" = "autoplay: settlement: the match is over" ] && ended_meanwhile=1
          if [ -n "$moment" ] && [ -n "$ended_meanwhile" ] && [ -z "$recovered" ] &&
            grep -Eq '^autoplay: (link back|back from the home screen)$' <<<"$line"; then
            recovered=1
            recover_ms=$(ms_since "$injected_at")
          fi
        fi
      done < <(sed -n "$((seen + 1)),${lines}p" "$log")
      seen=$lines
    fi
    sleep 0.1
  done
  wait "$client_pid"
  local status=$?
  exec {client_ctl}>&-

  # A quick win can end the match before the fault came in (or before its moment came): that
  # match says nothing about the fault, so it is played again.
  local ended_at
  ended_at=$(grep -n '^autoplay: settlement: the match is over' "$log" | head -n 1 | cut -d: -f1)
  # A cell's fault may come in a later match: its match is the first to end after the fault.
  [ -n "$moment" ] && ended_at=$(grep -n '^autoplay: settlement: the match is over' "$log" |
    awk -F: -v from="$injected_line" '$1 > from { print $1; exit }')
  [ -n "$moment" ] && [ -n "$injected" ] && [ -n "$recovered" ] && ended_at=
  # Late: the settlement was already written when the fault came, or the match ended while the
  # game was still away (the bots finished it), so no way back could be seen.
  local late=
  if [ -n "$injected" ] && [ -n "$ended_at" ]; then
    [ "$ended_at" -le "$injected_seen" ] && late=1
    [ -z "$recovered" ] && [ "$ended_at" -gt "$injected_line" ] && late=1
  fi
  if [ "$kind" != cut-settlement ] && [ "$attempt" -lt "$tries" ] && { [ -z "$injected" ] || [ -n "$late" ]; }; then
    echo "soak: match $m ($cell): the match ended before the fault, played again"
    play_match "$m" $((attempt + 1))
    return
  fi
  # A moment that never came in its tries (a win, an offer, a role the deals did not give) is
  # reported as unseen, neither passed nor failed.
  if [ -n "$moment" ] && [ -z "$injected" ]; then
    echo "$kind unseen -1 1 0 0 0 0 0 unseen $moment 0" >>"$results"
    echo "soak: match $m ($cell) unseen in $attempt tries (log $log)"
    return
  fi
  local why=
  [ "$status" -eq 0 ] || why="${why}exit-$status,"
  [ -n "$injected" ] || why="${why}not-injected,"
  [ -z "$inject_error" ] || why="${why}$inject_error,"
  if [ -n "$injected" ] && { [ -z "$recovered" ] || [ "$recover_ms" -gt $((recover_bound * 1000)) ]; }; then
    why="${why}not-recovered,"
  fi
  # The balances the game shows against the server's database.
  local balance_ok=0 shown db
  shown=$(sed -n "s/^autoplay: balance of $account: silver \([0-9-]*\) gold \([0-9-]*\)$/\1 \2/p" "$log" | tail -n 1)
  db=$(sqlite3 "$work/server/velmora.db" \
    "select printf('%.0f %.0f', silver, gold) from accounts where username = '$account'" 2>/dev/null)
  if [ -n "$shown" ] && [ "$shown" = "$db" ]; then balance_ok=1; else why="${why}balance(shown '$shown' db '$db'),"; fi
  # The cards on the table against the server's view, compared by the autoplay on its own turns;
  # the comparisons after the fault are the ones that show the way back rebuilt the table right.
  local mismatches checked_after
  mismatches=$(grep -c '^autoplay: cards shown differ' "$log")
  [ "$mismatches" -eq 0 ] || why="${why}cards-differ,"
  checked_after=$(tail -n "+$((injected_line + 1))" "$log" | grep -c '^autoplay: cards shown match')
  # A cut resumed silently: the client API resumed the link and the game never saw it lost.
  if [ -n "$injected" ]; then
    lost_after=$(tail -n "+$((injected_line + 1))" "$log" | grep -c '^autoplay: link lost')
    tail -n "+$((injected_line + 1))" "$log" | grep -q '^\[sfs2x\] link resumed' && [ "$lost_after" -eq 0 ] && resumed=1
  fi
  local timeouts sanitizer
  timeouts=$(grep -c 'notice (a wait timed out)' "$log")
  [ "$timeouts" -eq 0 ] || why="${why}timeout-notice,"
  sanitizer=$(grep -Ec 'ERROR: (Address|Leak)Sanitizer|runtime error:' "$log")
  [ "$sanitizer" -eq 0 ] || why="${why}sanitizer,"
  # The money of every match settled meanwhile against its re-scoring from the moves.
  local wrong=$(($(wrong_settlements) - before_wrong))
  [ "$wrong" -le 0 ] || why="${why}wrong-settlement,"
  # The lane's money adds up after every match: balances, pots, jackpot and the house.
  "$server" --audit --data "$work/server" >"$work/audit.log" 2>&1 ||
    { why="${why}audit,"; cp "$work/audit.log" "$work/audit-failed-$m.log"; }
  local ok=ok
  [ -z "$why" ] || ok=fail
  why=${why%,}
  keep_records "$m" "$ok"
  echo "$kind $ok $recover_ms $balance_ok $timeouts $sanitizer $mismatches $checked_after $resumed $(why_field=${why// /_}; echo "${why_field:-none}") ${moment:--} $wrong" \
    >>"$results"
  local how=
  [ "$resumed" -eq 1 ] && how=", resumed unseen"
  echo "soak: match $m ($cell) $ok, back in $recover_ms ms$how${why:+: $why} (log $log)"
}

pids=()
for ((l = 1; l <= lanes && l <= count; l++)); do
  lane "$l" &
  pids+=($!)
done
trap 'kill "${pids[@]}" 2>/dev/null; exit 1' INT TERM
wait "${pids[@]}"

cat "$out"/lane*/results >"$out/results"
if [ "$matches" = matrix ] || [ "$matches" = slice ]; then
  # A row per moment, a column per fault kind: ok and the seconds back, FAIL, unseen, or n/a for a
  # fault that cannot happen then; then the totals.
  printf '%-22s' moment
  for kind in "${matrix_kinds[@]}"; do printf ' %-11s' "${kind:0:11}"; done
  printf '\n'
  for moment in "${moments[@]}"; do
    printf '%-22s' "$moment"
    for kind in "${matrix_kinds[@]}"; do
      if [ "$kind" = seat-taken ] && ! between_matches "$moment"; then printf ' %-11s' n/a; continue; fi
      cell=$(awk -v k="$kind" -v mo="$moment" '$1 == k && $11 == mo' "$out/results" | head -n 1)
      if [ -z "$cell" ]; then printf ' %-11s' -; continue; fi
      read -r _ ok ms _ <<<"$cell"
      case "$ok" in
        ok) printf ' %-11s' "ok $(awk -v t="$ms" 'BEGIN { printf "%.1fs", t / 1000 }')" ;;
        unseen) printf ' %-11s' unseen ;;
        *) printf ' %-11s' FAIL ;;
      esac
    done
    printf '\n'
  done
  awk '{ n++; if ($2 == "ok") ok++; else if ($2 == "unseen") u++; else f++; if ($2 != "unseen" && $4 != 1) lost++
         t += $5; s += $6; d += $7; r += $9; w += $12 }
       END { printf "totals: %d cells, %d recovered, %d failed, %d unseen, %d resumed silently, %d lost balances, %d wrong settlements, %d card mismatches, %d timeouts, %d sanitizer findings\n",
                    n, ok, f, u, r, lost, w, d, t, s
             exit (f == 0 && n > 0) ? 0 : 1 }' "$out/results"
  exit $?
fi
# One line per kind: injected, recovered, median and worst time back, matches whose cards were
# compared after the fault; then the totals.
printf '%-20s %8s %9s %10s %10s %13s %8s\n' kind injected recovered median-ms worst-ms cards-checked resumed
for kind in "${kinds[@]}"; do
  awk -v k="$kind" '$1 == k' "$out/results" | sort -k3 -n | awk -v k="$kind" '
    { n++; if ($10 !~ /not-recovered|not-injected/ && $3 >= 0) t[++r] = $3; if ($8 > 0) c++; u += $9 }
    END { printf "%-20s %8d %9d %10s %10s %13d %8d\n", k, n, r, r ? t[int((r + 1) / 2)] : "-", r ? t[r] : "-", c, u }'
done
awk '$1 ~ /^cut-/ { n++; u += $9 } END { printf "cuts: %d, resumed silently: %d\n", n, u }' "$out/results"
awk '{ n++; if ($2 == "ok") ok++; if ($4 != 1) lost++; t += $5; s += $6; d += $7; w += $12 }
     END { printf "totals: %d matches, %d passed, %d lost balances, %d wrong settlements, %d card mismatches, %d timeouts, %d sanitizer findings\n",
                  n, ok, lost, w, d, t, s
           exit (ok == n && n > 0) ? 0 : 1 }' "$out/results"
