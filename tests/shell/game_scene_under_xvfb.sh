#!/bin/sh
# Runs the game in a virtual X display, closes the menu and takes a screenshot of the
# robot's rider view (sky above, ground below), presses Tab and takes another (the robot
# near the centre), then closes the window. A missing Xvfb is a failure, never a skip.
# Optional: the start track (the game's own choice without it) and a folder the two
# screenshots are copied to, for a look by eye.
set -e
game="$1"
closer="$2"
check="$3"
track="$4"
keep="$5"
. "$(dirname "$0")/../xvfb_start.sh"
. "$(dirname "$0")/game_env.sh"
# The heads-up display is checked on its own; here only the 3D view counts.
VELK_OPTIONS="[msgbox:off]" "$game" --lock-fps 30 --nosound --hidden-hud ${track:+--track "$track"} &
pid=$!
sleep 4
xdotool key Escape
sleep 1
xdotool key s
sleep 1
xdotool key Tab
sleep 1
xdotool key s
sleep 1
"$closer" Skarvex
status=0
wait $pid || status=$?
dir="$work/home/Skarvex"
[ "$status" -eq 0 ] || { echo "game exited with $status"; cat "$dir/lastlog.txt"; exit 1; }
[ -s "$dir/screenshot001.png" ] && [ -s "$dir/screenshot002.png" ] ||
    { echo "missing screenshots"; ls -la "$dir"; exit 1; }
if [ -n "$keep" ]; then
    mkdir -p "$keep"
    cp "$dir/screenshot001.png" "$dir/screenshot002.png" "$keep/"
fi
"$check" "$dir/screenshot001.png" sky-ground || { echo "rider view: no sky above ground"; exit 1; }
"$check" "$dir/screenshot002.png" centre-object || { echo "after Tab: no robot in the centre"; exit 1; }
echo "ok"
