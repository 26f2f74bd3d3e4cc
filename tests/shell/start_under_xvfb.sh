#!/bin/sh
# A start a player makes with the keyboard, in a virtual X display: two races in a row from
# the menus, the throttle held from well before the gate drops until 3 s after the latest
# drop. The log's HUD lines (one per screenshot) must show the player's bike, with the
# player's own number, gone from its grid position in each race.
set -e
game="$1"
. "$(dirname "$0")/../xvfb_start.sh"
. "$(dirname "$0")/game_env.sh"
log="$work/home/Skarvex/lastlog.txt"
fail() {
    echo "$1"
    grep "HUD\|penalty\|Bike " "$log" || cat "$log"
    exit 1
}
# The race clock of the last HUD line (seconds since the reset).
last_time() { grep "HUD slot" "$log" | tail -1 | sed 's/.* time \([0-9.]*\) .*/\1/'; }
lines() { grep -c "HUD slot" "$log" 2>/dev/null || true; }
# Takes screenshots until the race clock has passed $1 s. The game's clock follows its
# frames, which a loaded machine draws more slowly than the wall clock runs.
wait_for() {
    for i in $(seq 1 240); do
        before="$(lines)"
        xdotool key s
        for j in $(seq 1 20); do [ "$(lines)" -gt "$before" ] && break; sleep 0.1; done
        awk -v t="$(last_time)" -v w="$1" 'BEGIN { exit !(t >= w) }' && return 0
        sleep 0.5
    done
    fail "the race clock never reached $1 s"
}
# The map position of HUD line $1 ("x z", fractions of the terrain's side).
map_at() { grep "HUD slot" "$log" | sed -n "${1}p" | sed 's/.* map \([0-9.]*\) \([0-9.]*\) .*/\1 \2/'; }

VELK_OPTIONS="[msgbox:off]" "$game" --lock-fps 30 --nosound --debug &
pid=$!
sleep 4
xdotool key Escape # the title menu closes over the robot's ride
sleep 0.5
for race in 1 2; do
    # New Race, Start.
    xdotool key Escape
    sleep 0.3
    xdotool key Return
    sleep 0.3
    xdotool key Down Return
    sleep 0.5
    # The first line of the race: the player on the grid (the clock starts at the reset).
    start_line=$(($(lines) + 1))
    wait_for 0
    line="$(grep "HUD slot" "$log" | sed -n "${start_line}p")"
    echo "race $race at the gate: $line"
    echo "$line" | grep -q " plate 999 " || fail "the player does not ride with the number 999"
    # The gate drops 13 to 15 s after the reset; the throttle goes on 3 s before the first.
    wait_for 10
    xdotool keydown x
    wait_for 18.2
    xdotool keyup x
    line="$(grep "HUD slot" "$log" | tail -1)"
    echo "race $race after the start: $line"
    moved="$(awk -v a="$(map_at "$start_line")" -v b="$(map_at "$(lines)")" 'BEGIN {
        split(a, p, " "); split(b, q, " "); dx = q[1] - p[1]; dz = q[2] - p[2];
        print sqrt(dx * dx + dz * dz) }')"
    echo "race $race: moved $moved of the terrain's side"
    # 0.01 of rabbithill's side is over 20 ft: clear of the gate, not rocking behind it.
    awk -v m="$moved" 'BEGIN { exit !(m > 0.01) }' || fail "race $race: the player stayed at the gate"
done
kill $pid
wait $pid || true
pid=
echo "ok"
