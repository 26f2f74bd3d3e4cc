#!/bin/sh
# Drives the menus of the game in a virtual X display with key presses: New Race, the other
# track, Start (the log shows that track loading), Volume lowered in Graphics/Sound Setup,
# then "Quit" and the quit screen, which stays until the next key; "config" keeps the volume. A missing Xvfb is a failure, never a skip.
set -e
game="$1"
. "$(dirname "$0")/../xvfb_start.sh"
export XDG_DATA_HOME="$work/home"
unset VELK_LOGFILE
# Under the sanitizer, leak checks stay with the headless process tests: the exact unwinder
# they need deadlocks against the software renderer's shader compiler (both take the
# unwinder's lock), and the fast one cannot see through the driver to match suppressions.
export ASAN_OPTIONS="${ASAN_OPTIONS:+$ASAN_OPTIONS:}detect_leaks=0"
export LSAN_OPTIONS="suppressions=$(dirname "$0")/lsan_system_libraries.supp:print_suppressions=0${LSAN_OPTIONS:+:$LSAN_OPTIONS}"
VELK_OPTIONS="[msgbox:off]" "$game" --lock-fps 30 --nosound --debug --track rabbithill &
pid=$!
log="$work/home/Skarvex/lastlog.txt"
sleep 3
# Main menu: "New Race"; then Track (the other one) and back up to "Start".
xdotool key Return
sleep 0.3
xdotool key Down Down
sleep 0.3
xdotool key Right
sleep 0.3
xdotool key Up Return
sleep 3
loads="$(grep -c "Loading '.*proving" "$log" || true)"
[ "$loads" -ge 1 ] || { echo "the chosen track did not load"; cat "$log"; exit 1; }
# Graphics/Sound Setup (the seventh button): Volume one step down, then Esc twice back to
# the main menu; "Quit" (the ninth button) shows the quit screen.
xdotool key Escape
sleep 0.3
xdotool key Down Down Down Down Down Down Return
sleep 0.3
xdotool key Down Down Down Down Down Down Down Down Down Down Down Down Down Left
sleep 0.3
xdotool key Escape
sleep 0.3
xdotool key Escape
sleep 0.3
# Bike Setup (the sixth button), then Suspension and Gearing with its physical values.
xdotool key Down Down Down Down Down Return
sleep 0.3
xdotool key Down Return
sleep 0.5
xdotool key Escape
sleep 0.3
xdotool key Escape
sleep 0.3
xdotool key Down Down Down Down Down Down Down Down Return
sleep 1
kill -0 $pid 2>/dev/null || { echo "the game ended before the quit screen's key"; cat "$log"; exit 1; }
xdotool key x
status=0
for i in 1 2 3 4 5 6 7 8 9 10; do kill -0 $pid 2>/dev/null || break; sleep 0.5; done
wait $pid || status=$?
[ "$status" -eq 0 ] || { echo "game exited with $status"; cat "$log"; exit 1; }
grep -q "Finished deallocating bikes" "$log" || { echo "shutdown did not run"; cat "$log"; exit 1; }
config="$work/home/Skarvex/config"
grep -qx "volume=9.000000" "$config" || { echo "config has no volume=9.000000"; grep volume "$config"; exit 1; }
echo "ok"
