#!/bin/sh
# The track editor as a track maker uses it, in a virtual X display with a fresh home:
# Esc, Tab to the editor, raise the ground at a point, paint sand with Tilemap Edit, drag a
# checkpoint, copy a hay bale with "d", save with "s" and close. Then the home copy holds
# no temporaries, passes the track tool's check with a new digest (the one the restarted
# game logs), and shows the raised ground, the sand, the moved checkpoint and one more statue.
set -e
game="$1"
closer="$2"
check="$3"
tool="$4"
keep="$5"
export XVFB_SCREEN=1024x768
. "$(dirname "$0")/../xvfb_start.sh"
. "$(dirname "$0")/../shell/game_env.sh"
gamedir="$(dirname "$game")"
data="$gamedir/rabbithill"
home="$work/home/Skarvex"
track() { SK_HOME="$gamedir" "$tool" "$@"; }
# The view: zoom 1 shows 640 ft over the window's 768 rows, centred on (640, 640).
px() { awk -v v="$1" 'BEGIN { printf "%d", (v - 640) * 768 / 640 + 512 }'; }
pz() { awk -v v="$1" 'BEGIN { printf "%d", (v - 640) * 768 / 640 + 384 }'; }
wx() { awk -v v="$1" 'BEGIN { printf "%.3f", (v - 512) * 640 / 768 + 640 }'; }
wz() { awk -v v="$1" 'BEGIN { printf "%.3f", (v - 384) * 640 / 768 + 640 }'; }
field() { awk -v k="$1" '$1 == k":" { print $2 }'; }

# A checkpoint and a hay bale in the view, right of the panel.
gate=$(awk '/^checkpoints:/ { f = 1; next } /^[a-z]+:/ { f = 0 }
            f { gsub(/[][]/, ""); if ($2 > 560 && $2 < 1000 && $4 > 380 && $4 < 900) { print $2, $4; exit } }' \
       "$data/timing_gates")
bale=$(awk '/haybale/ { gsub(/[][]/, ""); if ($1 > 560 && $1 < 1000 && $3 > 380 && $3 < 900) { print $1, $3; exit } }' \
       "$data/statues")
[ -n "$gate" ] && [ -n "$bale" ] || { echo "no checkpoint or hay bale in view: '$gate' '$bale'"; exit 1; }
set -- $gate; gx=$(px "$1"); gz=$(pz "$2")
set -- $bale; bx=$(px "$1"); bz=$(pz "$2")
statues_before=$(grep -c . "$data/statues")
raise_x=700 raise_y=560 sand_x=880 sand_y=200
before=$(track probe @rabbithill "$(wx $raise_x)" "$(wz $raise_y)" | field height)

VELK_OPTIONS="[msgbox:off]" "$game" --lock-fps 30 --nosound --editor --track rabbithill &
pid=$!
sleep 5
xdotool key Escape; sleep 1
xdotool key Tab; sleep 1
# Raise (the tool at start) held for over a second at one point: up by 2^3 = 8 ft.
xdotool mousemove $raise_x $raise_y; sleep 0.3
xdotool mousedown 1; sleep 1.3; xdotool mouseup 1; sleep 0.3
# Tilemap Edit (panel row 15), the Tile slider (row 25) three steps right: sand.
xdotool mousemove 100 333; sleep 0.3; xdotool click 1; sleep 0.3
xdotool mousemove 100 563; sleep 0.3; xdotool key Right Right Right; sleep 0.3
xdotool mousemove $sand_x $sand_y; sleep 0.3
xdotool mousedown 1; sleep 0.4; xdotool mouseup 1; sleep 0.3
# Timing Gate ("9"): the checkpoint dragged 40 pixels right.
xdotool key 9; sleep 0.3
xdotool mousemove "$gx" "$gz"; sleep 0.3; xdotool mousedown 1; sleep 0.3
xdotool mousemove $((gx + 20)) "$gz"; sleep 0.3; xdotool mousemove $((gx + 40)) "$gz"; sleep 0.3
xdotool mouseup 1; sleep 0.3
# Statues (panel row 14): pick the bale, "d" a copy beside it.
xdotool mousemove 100 311; sleep 0.3; xdotool click 1; sleep 0.3
xdotool mousemove "$bx" "$bz"; sleep 0.3; xdotool click 1; sleep 0.3
xdotool mousemove $((bx + 30)) $((bz + 30)); sleep 0.3; xdotool key d; sleep 0.3
xdotool key s; sleep 2
shot="$work/editor.png"
"$(dirname "$check")/menu_shot_check" grab "$shot" 2>/dev/null || true
"$closer" Skarvex
status=0
wait $pid || status=$?
pid=""
[ "$status" -eq 0 ] || { echo "game exited with $status"; cat "$home/lastlog.txt"; exit 1; }
[ -n "$keep" ] && mkdir -p "$keep" && cp "$shot" "$keep/" 2>/dev/null || true
[ -s "$shot" ] && { "$check" "$shot" editor || { echo "the editor view does not look like one"; exit 1; }; }

saved="$home/rabbithill"
ls -a "$saved"
for f in billboards statues timing_gates terrain.hf terrain.png tilemap shading.ppm decals edinfo; do
    [ -e "$saved/$f" ] || { echo "Save did not write $f"; exit 1; }
done
leftovers=$(ls -a "$saved" | grep -v '^\.\.\?$' | grep -v -x -e billboards -e statues -e timing_gates \
    -e terrain.hf -e terrain.png -e tilemap -e shading.ppm -e shadingx2.ppm -e decals -e edinfo || true)
[ -z "$leftovers" ] || { echo "left in the home copy: $leftovers"; exit 1; }

report=$(XDG_DATA_HOME="$work/home" track check @rabbithill) || { echo "$report"; exit 1; }
echo "$report" | tail -3
old_digest=$(XDG_DATA_HOME="$work/empty" track info @rabbithill | field digest)
new_digest=$(XDG_DATA_HOME="$work/home" track info @rabbithill | field digest)
[ -n "$new_digest" ] && [ "$new_digest" != "$old_digest" ] || { echo "digest unchanged: $new_digest"; exit 1; }

after=$(XDG_DATA_HOME="$work/home" track probe @rabbithill "$(wx $raise_x)" "$(wz $raise_y)" | field height)
echo "raised from $before to $after"
awk -v a="$before" -v b="$after" 'BEGIN { exit !(b - a > 7.9 && b - a < 8.1) }' || { echo "not raised by 8"; exit 1; }
tile=$(XDG_DATA_HOME="$work/home" track probe @rabbithill "$(wx $sand_x)" "$(wz $sand_y)" | field tile)
[ "$tile" = 3 ] || { echo "painted tile is $tile, not sand (3)"; exit 1; }
statues_after=$(grep -c . "$saved/statues")
[ "$statues_after" -eq $((statues_before + 1)) ] || { echo "statues $statues_before -> $statues_after"; exit 1; }
set -- $gate
moved=$(awk -v x="$1" -v z="$2" '/^checkpoints:/ { f = 1; next } /^[a-z]+:/ { f = 0 }
        f { gsub(/[][]/, ""); dx = $2 - (x + 33.33); dz = $4 - z; if (dx * dx + dz * dz < 4) n++ } END { print n + 0 }' \
        "$saved/timing_gates")
[ "$moved" -eq 1 ] || { echo "no checkpoint 33 ft right of ($1, $2)"; exit 1; }

# The restarted game loads the saved copy: the digest it logs is the new one, and it rides.
VELK_OPTIONS="[msgbox:off]" "$game" --lock-fps 30 --nosound --debug --track rabbithill &
pid=$!
for i in $(seq 1 60); do
    grep -q "Track digest" "$home/lastlog.txt" 2>/dev/null && break
    sleep 0.25
done
sleep 1
"$closer" Skarvex
wait $pid || { echo "restarted game failed"; exit 1; }
pid=""
grep -q "Track digest $new_digest" "$home/lastlog.txt" || { echo "the restarted game did not load $new_digest"; grep "Track digest" "$home/lastlog.txt"; exit 1; }
echo "ok"
