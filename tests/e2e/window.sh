#!/usr/bin/env bash
# The game in a real SDL window on a virtual display (Xvfb), played by X input only: the game's
# autoplay decides what a player would do and names each click, key and text (--drive); this
# script performs them with xdotool on the window and takes each screen's picture from the
# display. Plays from the login screen to a settlement within TIMEOUT seconds. The pictures stay
# in SHOTS; a failure names the step and leaves a picture of the window as it last was.
# With KEYBOARD_ONLY=1 the game plays by keys alone (--keyboard-only) and a click is a failure.
# With RESIZE_SHOTS=1 the window is resized live on the main menu and the table, to 800x600,
# 1280x720 and 1920x800 and back, with a picture at each size.
# Usage: window.sh SERVER CLIENT ASSETS SHOTS TIMEOUT STEP...
set -u
keys_only=()
[ "${KEYBOARD_ONLY:-0}" = 1 ] && keys_only=(--keyboard-only)
server=$1
client=$2
assets=$3
shots=$4
timeout=$5
shift 5
for tool in Xvfb xdotool xwininfo xwd xwdtopnm pnmcut pnmtopng; do
  command -v "$tool" >/dev/null || { echo "window e2e: $tool is missing (scripts/setup installs it)" >&2; exit 1; }
done

work=$(mktemp -d "${TMPDIR:-/tmp}/velmora-window.XXXXXX")
. "$(dirname "$0")/server.sh"
xvfb_pid=
client_pid=
cleanup() {
  [ -n "$client_pid" ] && kill "$client_pid" 2>/dev/null && wait "$client_pid" 2>/dev/null
  stop_server
  [ -n "$xvfb_pid" ] && kill "$xvfb_pid" 2>/dev/null && wait "$xvfb_pid" 2>/dev/null
  rm -rf "$work"
}
trap cleanup EXIT
fail() {
  echo "window e2e failed: $*" >&2
  if [ -s "$work/last.xwd" ]; then
    picture <"$work/last.xwd" >"$shots/failure.png" &&
      echo "the window as it last was: $shots/failure.png" >&2
  fi
  [ -f "$work/client.log" ] && { echo "---- client log" >&2; grep -v '^engine:' "$work/client.log" | tail -30 >&2; }
  echo "---- server log" >&2
  tail -20 "$work/server.log" >&2
  exit 1
}

rm -rf "$shots"
mkdir -p "$shots"
# A screen dump (xwd) on standard input to a PNG of the window on standard output.
picture() {
  xwdtopnm 2>/dev/null | pnmcut -left "${wx:-0}" -top "${wy:-0}" ${ww:+-width "$ww"} ${wh:+-height "$wh"} 2>/dev/null |
    pnmtopng 2>/dev/null
}

# A display of its own: the X server picks a free number and says which.
screen=1120x700
[ "${RESIZE_SHOTS:-0}" = 1 ] && screen=1920x1080
Xvfb -displayfd 3 -screen 0 "${screen}x24" -nolisten tcp -extension GLX 3>"$work/display" 2>"$work/xvfb.log" &
xvfb_pid=$!
for _ in $(seq 1 100); do
  [ -s "$work/display" ] && break
  kill -0 "$xvfb_pid" 2>/dev/null || break
  sleep 0.1
done
[ -s "$work/display" ] || fail "step \"start the virtual display\": $(cat "$work/xvfb.log")"
export DISPLAY=":$(head -n 1 "$work/display")"

start_server "$server" "$assets" || fail "step \"start velmora-server\""

# The mouse play opens each popup of the main menu on its way, for a picture of each.
menu_popups=()
[ ${#keys_only[@]} -eq 0 ] && menu_popups=(--menu-popups)
# The display has no GLX, so the window draws with SDL's software renderer and no GL driver is
# loaded (and unloaded before the leak check, which could not name what it kept).
LSAN_OPTIONS="${LSAN_OPTIONS:+$LSAN_OPTIONS:}suppressions=$(dirname "$0")/window.lsan" \
SDL_RENDER_DRIVER=software SDL_AUDIODRIVER=dummy "$client" --autoplay --until settlement --timeout "$timeout" --drive "$work/drive" \
  "${keys_only[@]}" "${menu_popups[@]}" --shots "$shots" --config-url "http://127.0.0.1:$http/qmv.txt" --data "$work/client" --assets "$assets" \
  >"$work/client.log" 2>&1 &
client_pid=$!

window=
for _ in $(seq 1 200); do
  window=$(xdotool search --name '^Velmora$' 2>/dev/null | head -n 1)
  [ -n "$window" ] && break
  kill -0 "$client_pid" 2>/dev/null || break
  sleep 0.1
done
[ -n "$window" ] || fail "step \"open the game window\": no window named Velmora on $DISPLAY"
xdotool windowfocus "$window" 2>/dev/null
# The window's own dump comes in its DirectColor visual, which the converter turns into wrong
# colours; the screen's dump is true colour, so a picture is the window's stretch of the screen.
measure() {
  local geometry
  geometry=$(xwininfo -id "$window")
  wx=$(sed -n 's/.*Absolute upper-left X: *//p' <<<"$geometry")
  wy=$(sed -n 's/.*Absolute upper-left Y: *//p' <<<"$geometry")
  ww=$(sed -n 's/.*Width: *//p' <<<"$geometry")
  wh=$(sed -n 's/.*Height: *//p' <<<"$geometry")
}
measure
start_size="$ww $wh"

# The window resized while the screen shows, a picture at each size, then its own size again.
resized_shots() {
  local base=${1%.png} size
  # At the screen's corner, so that the widest size stays on the screen.
  xdotool windowmove "$window" 0 0 || return 1
  for size in 800x600 1280x720 1920x800; do
    xdotool windowsize "$window" "${size%x*}" "${size#*x}" || return 1
    sleep 0.8
    measure
    [ "$ww x $wh" = "${size%x*} x ${size#*x}" ] || { echo "window e2e: the window is ${ww}x$wh, not $size" >&2; return 1; }
    xwd -silent -root | picture >"$base-resized-$size.png" || return 1
  done
  xdotool windowsize "$window" $start_size || { echo "window e2e: cannot size the window back to $start_size" >&2; return 1; }
  sleep 0.5
  measure
  [ "$ww $wh" = "$start_size" ] || { echo "window e2e: the window is ${ww}x$wh, not back to $start_size" >&2; return 1; }
}

# Performs one batch of the game's actions on the window.
perform() {
  local verb rest
  while read -r verb rest; do
    case "$verb" in
      seq) ;;
      click)
        [ ${#keys_only[@]} -eq 0 ] || { echo "window e2e: a click in a keyboard-only play" >&2; return 1; }
        clicks_sent=$((clicks_sent + 1)); xdotool mousemove --window "$window" $rest click 1 || return 1 ;;
      key) keys_sent=$((keys_sent + 1)); xdotool key --clearmodifiers "$rest" || return 1 ;;
      erase) [ "$rest" -gt 0 ] && { xdotool key --repeat "$rest" --delay 20 BackSpace || return 1; } ;;
      type) xdotool type --delay 30 -- "$rest" || return 1 ;;
      shot)
        xwd -silent -root | picture >"$rest" || return 1
        if [ "${RESIZE_SHOTS:-0}" = 1 ]; then
          case "$rest" in *-main.png|*-table.png) resized_shots "$rest" || return 1 ;; esac
        fi ;;
      *) echo "window e2e: unknown action '$verb'" >&2; return 1 ;;
    esac
  done <"$work/drive/actions"
}

keys_sent=0
clicks_sent=0
deadline=$((SECONDS + timeout + 30))
done_seq=0
while kill -0 "$client_pid" 2>/dev/null; do
  [ "$SECONDS" -lt "$deadline" ] || fail "step \"$(grep -o 'autoplay: step: .*' "$work/client.log" | tail -n 1)\": the game ran past its time"
  seq=$(sed -n 's/^seq //p' "$work/drive/actions" 2>/dev/null)
  if [ -n "$seq" ] && [ "$seq" -gt "$done_seq" ]; then
    perform || fail "step \"$(grep -o 'autoplay: step: .*' "$work/client.log" | tail -n 1)\": xdotool could not do: $(tail -n +2 "$work/drive/actions" | tr '\n' ';')"
    done_seq=$seq
    # The window as it now is, kept raw (cheap) for the failure picture.
    xwd -silent -root -out "$work/last.xwd" 2>/dev/null
    echo "$seq" >"$work/drive/done.tmp" && mv "$work/drive/done.tmp" "$work/drive/done"
  fi
  sleep 0.05
done
wait "$client_pid"
status=$?
client_pid=
grep -v '^engine:' "$work/client.log"
if [ "$status" -ne 0 ]; then
  why=$(grep -o 'autoplay failed: .*' "$work/client.log" | tail -n 1)
  fail "${why:-the game ended with status $status after step \"$(grep -o 'autoplay: step: .*' "$work/client.log" | tail -n 1)\" (a sanitizer finding is above)}"
fi
check_steps "$work/client.log" "$@" || fail "steps missing from the play"
for shot in login main lobby table settlement; do
  ls "$shots"/*-"$shot".png >/dev/null 2>&1 || fail "no picture of the $shot screen in $shots"
done
if [ ${#menu_popups[@]} -gt 0 ]; then
  for popup in guide charge news mail avatar rank settings; do
    ls "$shots"/*-popup-"$popup".png >/dev/null 2>&1 || fail "no picture of the main menu's $popup popup in $shots"
  done
fi
echo "window e2e: played to the settlement by X ${keys_only:+key }input ($keys_sent keys, $clicks_sent clicks); pictures in $shots"
