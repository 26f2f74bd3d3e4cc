#!/bin/sh
# The heads-up display in the running game, in a virtual X display, checked in pictures
# against the log: after Escape the gauges show the viewed robot's rpm, gear, plate, lap,
# position and map points, at the gate and riding off; Pause shows "Paused"; a new race
# shows its start text in its first seconds and not after three, and the held throttle
# swings the needle. A second run records frames: with --draw-fps 1 the FPS line
# is on top, and "Saved ..." shows below it for 2 s after a screenshot.
set -e
game="$1"
check="$2"
. "$(dirname "$0")/../xvfb_start.sh"
. "$(dirname "$0")/game_env.sh"
export SK_HOME="$(dirname "$game")" # the checker reads the game's gear picture
log="$work/home/Skarvex/lastlog.txt"
dir="$work/home/Skarvex"
# On failure the pictures stay in the test's working folder for a look.
fail() {
    echo "$1"
    cat "$log"
    mkdir -p hud_under_xvfb_pictures && cp "$dir"/*.png hud_under_xvfb_pictures/ 2>/dev/null || true
    exit 1
}

VELK_OPTIONS="[msgbox:off]" "$game" --lock-fps 30 --nosound --debug &
pid=$!
sleep 4
xdotool key Escape
sleep 0.5
xdotool key s
sleep 0.7
xdotool key Pause
sleep 0.5
xdotool key s
sleep 0.5
xdotool key Pause
# The robot after its gate has dropped (13 to 15 s into the race).
sleep 12
xdotool key s
sleep 0.5
# A new race from the menu: its start text, then none.
xdotool key Escape
sleep 0.3
xdotool key Return
sleep 0.3
xdotool key Down Return
sleep 0.4
xdotool key s
sleep 6
xdotool key s
# The throttle held: the needle swings round with the revs.
xdotool keydown x
sleep 1.5
xdotool key s
sleep 0.3
xdotool keyup x
sleep 0.5
kill $pid
wait $pid || true
pid=
grep "^.*HUD slot" "$log" >"$work/hud" || fail "no HUD lines in the log"
[ "$(wc -l <"$work/hud")" -eq 6 ] || fail "expected six HUD lines"
for n in 1 3 4 6; do
    line="$(sed -n "${n}p" "$work/hud")"
    echo "screenshot $n: $line"
    "$check" gauges "$dir/screenshot00$n.png" "$line" || fail "gauges of screenshot $n"
done
field() { sed -n "${1}p" "$work/hud" | sed "s/.* $2 \([0-9.]*\).*/\1/"; }
# The robot rides off once its gate is down: the needle and gear cell went with it.
if awk -v t="$(field 3 time)" 'BEGIN { exit !(t > 16.5) }'; then
    [ "$(field 3 gear)" -ge 1 ] || [ "$(field 3 rpm)" -gt 3000 ] ||
        fail "the robot was not riding 16.5 s into the race"
else
    echo "the machine is slow: the robot's gate had not dropped yet"
fi
# The throttle turned the needle clockwise.
rpm_idle="$(field 5 rpm)"
rpm_open="$(field 6 rpm)"
[ "$rpm_open" -gt $((rpm_idle + 2000)) ] || fail "throttle did not raise the revs: $rpm_idle -> $rpm_open"
echo "Paused:"
"$check" appears "$dir/screenshot001.png" "$dir/screenshot002.png" 0.4 0.6 0.02 0.08 ||
    fail "no \"Paused\" at the top"
# The start text while the race is under 2 s old, none once it is 3 s old.
t4="$(field 4 time)"
t5="$(field 5 time)"
awk -v a="$t4" -v b="$t5" 'BEGIN { exit !(a < 2 && b >= 3) }' || fail "race times $t4 and $t5"
echo "start text:"
"$check" appears "$dir/screenshot005.png" "$dir/screenshot004.png" 0.3 0.7 0.35 0.62 ||
    fail "no start text in the first seconds"
"$check" appears "$dir/screenshot004.png" "$dir/screenshot005.png" 0.3 0.7 0.35 0.62 &&
    fail "start text after three seconds"

# Frames recorded with the FPS line on; one screenshot 3 s in.
kill $xvfb 2>/dev/null || true
rm -rf "$work"
XVFB_SCREEN=640x480
. "$(dirname "$0")/../xvfb_start.sh"
. "$(dirname "$0")/game_env.sh"
log="$work/home/Skarvex/lastlog.txt"
mkfifo "$work/video"
"$check" video lines <"$work/video" >"$work/lines" &
reader=$!
VELK_OPTIONS="[msgbox:off]" "$game" --lock-fps 30 --nosound --draw-fps 1 --record-video >"$work/video" &
pid=$!
sleep 4
xdotool key Escape
sleep 3
xdotool key s
# The game's clock runs by frames (1/30 s each), which a loaded machine draws more slowly:
# follow the frames until three seconds of them have passed since the screenshot.
for i in $(seq 1 120); do
    grep -q 'Saved "screenshot001.png"' "$log" 2>/dev/null && break
    sleep 0.5
done
grep -q 'Saved "screenshot001.png"' "$log" || fail "no Saved message"
at="$(wc -l <"$work/lines")"
for i in $(seq 1 120); do
    [ "$(wc -l <"$work/lines")" -ge $((at + 90)) ] && break
    sleep 0.5
done
kill $pid
wait $pid || true
pid=
wait $reader || true
frames="$(wc -l <"$work/lines")"
echo "$frames frames recorded, the screenshot near frame $at"
[ "$frames" -ge $((at + 90)) ] || fail "too few frames: $frames"
# The message's run of frames: the last run with text on line 1, after a frame without.
last="$(grep -n '^.1$' "$work/lines" | tail -1 | cut -d: -f1)"
[ -n "$last" ] || fail "the Saved message never showed"
first="$last"
while [ "$first" -gt 1 ] && sed -n "$((first - 1))p" "$work/lines" | grep -q '^.1$'; do
    first=$((first - 1))
done
[ "$first" -gt 1 ] || { uniq -c "$work/lines"; fail "line 1 was never empty before the message"; }
shown=$((last - first + 1))
echo "Saved message shown on $shown frames ($first..$last)"
[ "$shown" -ge 59 ] && [ "$shown" -le 61 ] || fail "Saved shown for $shown frames, not 2 s"
[ "$last" -lt "$frames" ] || fail "the message was still up at the end"
# The FPS line stands on top of every frame from the second on (the first has no measure yet).
missing="$(sed -n '2,$p' "$work/lines" | grep -c '^0' || true)"
[ "$missing" -eq 0 ] || fail "FPS line missing on $missing frames"
echo "ok"
