#!/bin/sh
# Drives a time trial and a points-series event from their menus in a virtual X display:
# with a ghost of rabbithill ridden beforehand by skarvex-sim on the game's bike, Time
# Trial's Start puts the rider alone on the track, and the throttle held over the finish
# line brings the ghost out; Points Series, the Rabbit Hill Cup, Enter Next Event, then
# "Quit": the event is in the standings file, and a second run keeps it.
# A missing Xvfb is a failure, never a skip.
set -e
game="$1"
sim="$2"
. "$(dirname "$0")/../xvfb_start.sh"
. "$(dirname "$0")/game_env.sh"
dir="$work/home/Skarvex"
log="$dir/lastlog.txt"
standings="$dir/series/rabbithill_cup.series_standings"

fail() {
    echo "$1"
    [ -f "$log" ] && tail -40 "$log"
    exit 1
}
# The log from line $from on: what the latest action wrote.
from=1
since() { tail -n +"$from" "$log" 2>/dev/null; }
mark() { from=$(($(wc -l <"$log") + 1)); }
wait_log() {
    for i in $(seq 60); do since | grep -q "$1" && return 0; sleep 0.25; done
    fail "the log never showed: $1"
}
start_game() {
    VELK_OPTIONS="[msgbox:off]" "$game" --lock-fps 30 --nosound --debug --track rabbithill &
    pid=$!
    from=1
    wait_log "WM_SIZE message"
    sleep 1.5
}
# "Quit" from the main menu, opened first while riding (any argument: it is open already).
quit_game() {
    if [ -z "$1" ]; then
        xdotool key Escape
        sleep 0.5
    fi
    xdotool key Down Down Down Down Down Down Down Down Return
    sleep 1
    press_until_gone y
    status=0
    kill -0 $pid 2>/dev/null && fail "the game did not quit"
    wait $pid || status=$?
    pid=
    [ "$status" -eq 0 ] || fail "game exited with $status"
}

# The ghost: one lap on the game's default bike, in the game's home folder.
"$sim" time-trial --track rabbithill --bike "450sxf(2011)" --laps 1 >/dev/null 2>&1 ||
    fail "skarvex-sim could not ride the ghost's lap"
[ -s "$dir/rabbithill/450sxf(2011)/fastlap.skdemo" ] || fail "no ghost was kept"

start_game
wait_log "(robot)"
# Time Trial (the fourth button), then Start (below "Back to Main Menu").
mark
xdotool key Down Down Down Return
sleep 0.3
xdotool key Down Return
wait_log "(local rider)"
since | grep -q "(robot)" && fail "a time trial has robots"
# The rider waits at the gate before the finish line: the throttle takes him over it.
xdotool keydown x
for i in $(seq 40); do since | grep -q "Ghost '" && break; sleep 0.25; done
xdotool keyup x
since | grep -q "Ghost '.*': 1 racer$" || fail "no ghost came out at the finish line"
quit_game

# Points Series (the third button), the first series, Enter Next Event.
rm -f "$standings"
start_game
wait_log "(robot)"
mark
xdotool key Down Down Return
sleep 0.3
xdotool key Down Return
sleep 0.3
xdotool key Down Return
wait_log "Loading bikes"
wait_log "(local rider)"
since | grep -q "(robot)" || fail "the series event has no robots"
sleep 1
quit_game
[ -s "$standings" ] || fail "quitting did not record the event"
[ "$(wc -l <"$standings")" -eq 1 ] || fail "the standings have more than one event"
# Ten participants; the rider (last) had not finished: placed tenth.
[ "$(wc -w <"$standings")" -eq 10 ] || fail "the standings line is not ten positions"
cp "$standings" "$work/kept"
start_game
quit_game menu
cmp -s "$standings" "$work/kept" || fail "a second run changed the standings"
echo "ok"
