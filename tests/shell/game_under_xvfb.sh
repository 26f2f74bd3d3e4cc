#!/bin/sh
# Runs the game in a virtual X display at a locked 30 frames a second, takes a screenshot
# with the Screenshot key, closes the window like a window manager would, and checks the
# exit status, the screenshot, the frame rate and the log's time stamps.
set -e
game="$1"
closer="$2"
. "$(dirname "$0")/../xvfb_start.sh"
. "$(dirname "$0")/game_env.sh"
# A hand-broken "config": the game starts all the same and names each bad line.
mkdir -p "$work/home/Skarvex"
printf 'laps=abc\nfov=nan\nno equals sign\nname=Seeded\n' >"$work/home/Skarvex/config"
VELK_OPTIONS="[msgbox:off]" "$game" --lock-fps 30 --nosound &
pid=$!
sleep 3
xdotool key Escape
sleep 0.5
xdotool key s
sleep 2
# The chat line: a console command, then chat, which has no server to go to.
xdotool key t
sleep 0.5
xdotool type --delay 40 '/fov 90'
xdotool key Return
sleep 0.5
xdotool type --delay 40 'hello'
xdotool key Return
sleep 1
"$closer" Skarvex
status=0
wait $pid || status=$?
log="$work/home/Skarvex/lastlog.txt"
[ "$status" -eq 0 ] || { echo "game exited with $status"; cat "$log"; exit 1; }
shot="$work/home/Skarvex/screenshot001.png"
[ -s "$shot" ] || { echo "no screenshot"; ls -la "$work/home/Skarvex"; cat "$log"; exit 1; }
head -c 8 "$shot" | od -An -tx1 | grep -q "89 50 4e 47 0d 0a 1a 0a" || { echo "not a PNG"; exit 1; }
grep -q 'Saved "screenshot001.png"' "$log" || { echo "no Saved message"; exit 1; }
bad="$(grep -cv '^\[[0-9]*:[0-5][0-9]:[0-5][0-9]\.[0-9][0-9]\] ' "$log" || true)"
[ "$bad" -eq 0 ] || { echo "$bad unstamped log lines"; cat "$log"; exit 1; }
grep -q "Finished deallocating bikes" "$log" || { echo "shutdown did not run"; exit 1; }
grep -q "fov set" "$log" || { echo "no fov set"; cat "$log"; exit 1; }
grep -q "Not connected to server" "$log" || { echo "chat was not refused offline"; cat "$log"; exit 1; }
config="$work/home/Skarvex/config"
grep -qx "fov=90.000000" "$config" || { echo "config has no fov=90.000000"; cat "$config"; exit 1; }
for bad in "config line 1: laps=abc" "config line 2: fov=nan" "config line 3: \"no equals sign\""; do
    grep -qF "$bad" "$log" || { echo "log does not name: $bad"; cat "$log"; exit 1; }
done
grep -qx "laps=5.000000" "$config" && grep -qx "name=Seeded" "$config" ||
    { echo "config was not corrected"; cat "$config"; exit 1; }
# The rewritten "config" is complete: every key once, in the order of the default file.
cut -d= -f1 "$config" >"$work/keys"
cut -d= -f1 "$(dirname "$0")/data/default_config" | diff - "$work/keys" ||
    { echo "config keys differ from the default file"; exit 1; }
fps="$(sed -n 's/.*Frame histogram:.* \([0-9.]*\) fps.*/\1/p' "$log")"
echo "measured $fps fps"
# The lock must hold the rate down; how close a software renderer on a shared machine
# comes up to it is the frame-rate benchmark's business, not this test's.
awk -v f="$fps" 'BEGIN { exit !(f > 0 && f <= 30.5) }' || { echo "not locked to 30 fps: $fps"; exit 1; }
echo "ok"
