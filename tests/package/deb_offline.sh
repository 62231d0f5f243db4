#!/usr/bin/env bash
# Builds the .deb from this build folder, unpacks it into a temporary root (no system install),
# runs the unpacked `velmora --headless --autoplay --until settlement` with no server address,
# no asset folder and no data folder, so that it plays against the computer to a settlement,
# and checks that no velmora-server of the package is left running afterwards.
# Usage: deb_offline.sh BUILD_DIR
set -u
build=$1
work=$(mktemp -d "${TMPDIR:-/tmp}/velmora-deb.XXXXXX")
game_pid=
cleanup() {
  [ -n "$game_pid" ] && kill -9 "$game_pid" 2>/dev/null
  # Only processes of the unpacked package, by their executable's path.
  for exe in /proc/[0-9]*/exe; do
    [ "$(readlink "$exe" 2>/dev/null)" = "$server" ] && kill -9 "$(basename "$(dirname "$exe")")" 2>/dev/null
  done
  rm -rf "$work"
}
fail() {
  echo "FAIL: $*" >&2
  exit 1
}
root="$work/root"
server="$root/usr/bin/velmora-server"
trap cleanup EXIT

# Left uncompressed: the package's contents are what is tested, and this keeps the run short.
cpack -G DEB --config "$build/CPackConfig.cmake" -B "$work/pkg" -D CPACK_DEBIAN_COMPRESSION_TYPE=none \
  >"$work/cpack.log" 2>&1 || { cat "$work/cpack.log" >&2; fail "cpack"; }
deb=$(ls "$work"/pkg/*.deb 2>/dev/null | head -n 1)
[ -n "$deb" ] || fail "no .deb in $work/pkg"
echo "package: $(basename "$deb")"

depends=$(dpkg-deb --field "$deb" Depends)
echo "Depends: $depends"
for lib in libsdl2-2.0-0 libsdl2-ttf-2.0-0 libsdl2-image-2.0-0 libsdl2-mixer-2.0-0 libcurl4 libsqlite3-0 libssl3 \
           libpugixml1v5 zlib1g libc6 libstdc++6; do
  grep -q "$lib" <<<"$depends" || fail "Depends lacks $lib"
done

dpkg -x "$deb" "$root" || fail "dpkg -x"
for f in usr/bin/velmora usr/bin/velmora-server usr/share/velmora/assets/imgs/login.plist \
         usr/share/velmora/assets/imgs/game.png usr/share/applications/velmora.desktop \
         usr/share/man/man6/velmora.6.gz \
         usr/share/man/man6/velmora-server.6.gz usr/share/doc/velmora/copyright; do
  [ -e "$root/$f" ] || fail "the package lacks /$f"
done
# Listed by software centres: the desktop entry, the AppStream metainfo naming it, the icon at
# every hicolor size (a PNG of exactly that size), all as the validators accept them.
desktop-file-validate "$root/usr/share/applications/velmora.desktop" || fail "desktop entry"
metainfo="$root/usr/share/metainfo/io.velmora.Velmora.metainfo.xml"
[ -e "$metainfo" ] || fail "the package lacks the AppStream metainfo"
appstreamcli validate --no-net "$metainfo" || fail "AppStream metainfo"
appstreamcli validate-tree --no-net "$root" || fail "AppStream metainfo with the desktop entry and icons"
grep -q '<content_rating type="oars-1.1">' "$metainfo" || fail "no content rating"
grep -q "<release version=\"$(dpkg-deb --field "$deb" Version)\"" "$metainfo" || fail "the metainfo's release is not the package's version"
for size in 16 24 32 48 64 128 256 512; do
  icon="$root/usr/share/icons/hicolor/${size}x${size}/apps/velmora.png"
  [ -e "$icon" ] || fail "no ${size}x${size} icon"
  # The PNG header's width and height, big-endian at bytes 16 and 20.
  read -r w h < <(od -An -tu1 -j16 -N8 "$icon" | awk '{print $1*16777216+$2*65536+$3*256+$4, $5*16777216+$6*65536+$7*256+$8}')
  [ "$w $h" = "$size $size" ] || fail "the ${size}x${size} icon is ${w}x${h}"
done
zcat "$root/usr/share/man/man6/velmora.6.gz" | grep -q '^\.TH VELMORA 6' || fail "manual page velmora(6)"

# A player's fresh home: the XDG defaults, no configuration address, nothing from the build.
home="$work/home"
mkdir -p "$home"
env -i PATH=/usr/bin:/bin HOME="$home" SDL_AUDIODRIVER=dummy \
  ASAN_OPTIONS="${ASAN_OPTIONS:-}" UBSAN_OPTIONS="${UBSAN_OPTIONS:-}" \
  "$root/usr/bin/velmora" --headless --autoplay --until settlement --timeout 200 >"$work/game.log" 2>&1 &
game_pid=$!
# While it plays, its child must be the packaged server, serving the packaged assets.
child_ok=
while kill -0 "$game_pid" 2>/dev/null; do
  if [ -z "$child_ok" ]; then
    for child in $(pgrep -P "$game_pid"); do
      [ "$(readlink "/proc/$child/exe" 2>/dev/null)" = "$server" ] || continue
      tr '\0' ' ' <"/proc/$child/cmdline" | grep -q -- "--assets $root/usr/share/velmora/assets" && child_ok=$child
    done
  fi
  sleep 0.2
done
wait "$game_pid"
status=$?
game_pid=
grep -v '^engine:' "$work/game.log" | grep -v "raise card\|discard\|draw from\|: pass$"
[ "$status" -eq 0 ] || fail "the installed game ended with status $status"
grep -q "autoplay: logged in to the computer's server" "$work/game.log" || fail "not played against the computer"
grep -q "autoplay: reached settlement" "$work/game.log" || fail "no settlement"
[ -n "$child_ok" ] || fail "the game's server was not the packaged one with the packaged assets"

for f in .config/velmora/settings.xml .local/share/velmora/password.key .local/share/velmora/server/velmora.db \
         .local/state/velmora/server.log; do
  [ -e "$home/$f" ] || fail "no ~/$f"
done
for _ in $(seq 1 50); do
  left=
  for exe in /proc/[0-9]*/exe; do
    [ "$(readlink "$exe" 2>/dev/null)" = "$server" ] && left="$left $(basename "$(dirname "$exe")")"
  done
  [ -z "$left" ] && break
  sleep 0.1
done
[ -z "$left" ] || fail "velmora-server still running:$left"
echo "the packaged game played against the computer to a settlement and left no server running"
