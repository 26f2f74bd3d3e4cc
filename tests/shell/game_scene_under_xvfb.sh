#!/bin/sh
# Runs the game in a virtual X display, closes the menu and takes a screenshot of the
# robot's rider view (sky above, ground below), presses Tab and takes another (the robot
# near the centre), then closes the window. A missing Xvfb is a failure, never a skip.
set -e
game="$1"
closer="$2"
check="$3"
. "$(dirname "$0")/../xvfb_start.sh"
export XDG_DATA_HOME="$work/home"
unset VELK_LOGFILE
# Under the sanitizer, leak checks stay with the headless process tests: the exact unwinder
# they need deadlocks against the software renderer's shader compiler (both take the
# unwinder's lock), and the fast one cannot see through the driver to match suppressions.
export ASAN_OPTIONS="${ASAN_OPTIONS:+$ASAN_OPTIONS:}detect_leaks=0"
export LSAN_OPTIONS="suppressions=$(dirname "$0")/lsan_system_libraries.supp:print_suppressions=0${LSAN_OPTIONS:+:$LSAN_OPTIONS}"
# The heads-up display is checked on its own; here only the 3D view counts.
VELK_OPTIONS="[msgbox:off]" "$game" --lock-fps 30 --nosound --hidden-hud &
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
"$check" "$dir/screenshot001.png" sky-ground || { echo "rider view: no sky above ground"; exit 1; }
"$check" "$dir/screenshot002.png" centre-object || { echo "after Tab: no robot in the centre"; exit 1; }
echo "ok"
