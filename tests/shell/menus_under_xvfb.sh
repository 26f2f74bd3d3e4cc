#!/bin/sh
# Drives the menus of the game in a virtual X display with key presses and checks the log,
# "config" and pictures (menu_shot_check): New Race with the green Start button where the
# menu area puts it; the proving ground, Laps 1 and Robot Skill Amateur, Start (the log shows
# that track loading with the local rider and robots); a screenshot without a menu shows
# the tachometer, and holding the throttle key turns its needle clockwise; the main menu
# darkens the frame. Then Throttle rebound, Volume lowered, another Bike and its second
# Bike Graphics, "Quit" and the quit screen, which stays until the next key: "config" holds
# all four, and a second run keeps them and rides with the new throttle key.
# A missing Xvfb is a failure, never a skip.
set -e
game="$1"
check="$2"
. "$(dirname "$0")/../xvfb_start.sh"
. "$(dirname "$0")/game_env.sh"
dir="$work/home/Skarvex"
log="$dir/lastlog.txt"
config="$dir/config"

fail() {
    echo "$1"
    [ -f "$log" ] && tail -40 "$log"
    exit 1
}
# Waits up to 15 s for a line of the log.
wait_log() {
    for i in $(seq 60); do grep -q "$1" "$log" 2>/dev/null && return 0; sleep 0.25; done
    fail "the log never showed: $1"
}
# Waits up to 10 s for a file.
wait_file() {
    for i in $(seq 40); do [ -s "$1" ] && return 0; sleep 0.25; done
    fail "no $1"
}
# Starts the game and waits for its first frames on the start-up race.
start_game() {
    VELK_OPTIONS="[msgbox:off]" "$game" --lock-fps 30 --nosound --debug --track rabbithill &
    pid=$!
    wait_log "WM_SIZE message"
    sleep 1.5
}
# From the main menu: "Quit" (the ninth button), the quit screen, and a key to end.
quit_game() {
    xdotool key Down Down Down Down Down Down Down Down Return
    sleep 1
    kill -0 $pid 2>/dev/null || fail "the game ended before the quit screen's key"
    press_until_gone y
    status=0
    wait $pid || status=$?
    pid=
    [ "$status" -eq 0 ] || fail "game exited with $status"
    grep -q "Finished deallocating bikes" "$log" || fail "shutdown did not run"
}
# New Race's Start from the main menu on the settings as they are; waits for the local
# rider's bike.
start_race() {
    xdotool key Return
    sleep 0.6
    xdotool key Down Return
    wait_log "(local rider)"
    sleep 1
}

start_game
# New Race with "Start" selected: the bright green button below "Back to Main Menu".
xdotool key Return
sleep 0.6
xdotool key Down
sleep 0.5
"$check" grab "$work/new_race.png"
"$check" start "$work/new_race.png" || fail "the green Start button is not where the menu area puts it"
# Track: the one before rabbithill in the list (the proving ground); Robot Skill: Amateur;
# Laps: 5 down to 1; back up to Start.
xdotool key Down Left
sleep 0.2
xdotool key Down Down Right
sleep 0.2
xdotool key Down Down Left Left Left Left
sleep 0.6
xdotool key Up Up Up Up Up Return
wait_log "Loading '@proving'"
wait_log "(local rider)"
grep -q "(robot)" "$log" || fail "no robots in the race"
sleep 1.5
# No menu: the Screenshot key works; the dial shows at idle, then with the throttle held.
xdotool key s
wait_file "$dir/screenshot001.png"
xdotool keydown x
sleep 1.2
xdotool key s
wait_file "$dir/screenshot002.png"
xdotool keyup x
"$check" dial "$dir/screenshot001.png" || fail "no tachometer needle at the bottom right"
"$check" needle "$dir/screenshot001.png" "$dir/screenshot002.png" ||
    fail "the throttle did not turn the needle clockwise"
# The main menu over the same view darkens it.
xdotool key Escape
sleep 0.5
"$check" grab "$work/menu.png"
"$check" darker "$work/menu.png" "$dir/screenshot002.png" || fail "the menu does not darken the frame"

# Customize Controls (the eighth button): Throttle becomes "q".
xdotool key Down Down Down Down Down Down Down Return
sleep 0.6
xdotool key Down Return
sleep 0.6
xdotool key q
sleep 0.6
xdotool key Escape
sleep 0.6
xdotool key Escape
sleep 0.6
# Graphics/Sound Setup (the seventh button): Volume one step down.
xdotool key Down Down Down Down Down Down Return
sleep 0.6
xdotool key Down Down Down Down Down Down Down Down Down Down Down Down Down Left
sleep 0.6
xdotool key Escape
sleep 0.6
xdotool key Escape
sleep 0.6
# Bike Setup (the sixth button): the next Bike, then its second Bike Graphics. Opening it
# loads the bike's pictures: a slow build (the sanitizer's) takes more than half a second.
xdotool key Down Down Down Down Down Return
sleep 1.5
xdotool key Down Down Down Right
sleep 0.6
xdotool key Down Down Down Down Down Right
sleep 0.6
xdotool key Escape
sleep 0.6
xdotool key Escape
sleep 0.6
quit_game

kept="$work/kept"
grep -ix "throttle_key=(k)q" "$config" >"$kept" || fail "config has no throttle_key=(k)q"
grep -x "volume=9.000000" "$config" >>"$kept" || fail "config has no volume=9.000000"
grep -x "bike=.*" "$config" >>"$kept"
grep -x "bike_texture=.*" "$config" >>"$kept"
grep -qx "bike=450sxf(2011)" "$kept" && fail "the Bike did not change"
grep -qx "bike_texture=default" "$kept" && fail "Bike Graphics is still the first entry"

# A second run keeps them, and the new throttle key turns the needle.
rm -f "$dir"/screenshot*.png
start_game
start_race
xdotool key s
wait_file "$dir/screenshot001.png"
xdotool keydown q
sleep 1.2
xdotool key s
wait_file "$dir/screenshot002.png"
xdotool keyup q
"$check" needle "$dir/screenshot001.png" "$dir/screenshot002.png" ||
    fail "the throttle bound to q does not turn the needle after a restart"
xdotool key Escape
sleep 0.6
quit_game
while read -r line; do
    grep -qxF "$line" "$config" || fail "a second run lost $line"
done <"$kept"
echo "ok"
