#!/bin/sh
# The Multiplayer menu driven by key presses against a race server on loopback: Connect to
# a port where nothing listens gives "No race server at ...", and then, without a restart,
# the Server field typed anew and Connect again join the running server's race.
# A missing Xvfb is a failure, never a skip.
set -e
game="$1"
server_program="$2"
. "$(dirname "$0")/../xvfb_start.sh"
. "$(dirname "$0")/game_env.sh"
dir="$work/home/Skarvex"
log="$dir/lastlog.txt"
server_log="$work/server.log"
trap 'kill $xvfb 2>/dev/null || true; [ -n "$pid" ] && kill $pid 2>/dev/null || true; [ -n "$server" ] && kill $server 2>/dev/null || true; rm -rf "$work"' EXIT

fail() {
    echo "$1"
    [ -f "$log" ] && tail -40 "$log"
    [ -f "$server_log" ] && tail -20 "$server_log"
    exit 1
}
# Waits up to 20 s for a line of the log.
wait_log() {
    for i in $(seq 80); do grep -q "$1" "$log" 2>/dev/null && return 0; sleep 0.25; done
    fail "the log never showed: $1"
}

# The server, on a port the system picks; one racer is enough for its race.
"$server_program" --port 0 --bind 127.0.0.1 --data "$(dirname "$game")" --tracks rabbithill \
    --min-racers 1 --warmup-seconds 1 --start-seconds 1 --results "$work" >"$server_log" 2>&1 &
server=$!
for i in $(seq 40); do grep -q "listening on 127.0.0.1:" "$server_log" && break; sleep 0.25; done
port=$(sed -n 's/.*listening on 127\.0\.0\.1:\([0-9]*\).*/\1/p' "$server_log" | head -1)
[ -n "$port" ] || fail "the server did not start"

# Port 1 of the loopback: nothing listens there.
mkdir -p "$dir"
printf 'server_name=127.0.0.1:1\n' >"$dir/config"
VELK_OPTIONS="[msgbox:off]" "$game" --lock-fps 30 --nosound --track rabbithill &
pid=$!
wait_log "WM_SIZE message"
sleep 1.5
# Multiplayer (the fifth button), Connect (below Back to Main Menu).
xdotool key Down Down Down Down Return
sleep 0.5
xdotool key Down Return
wait_log "No race server at 127.0.0.1:1"

# The same menu again: the Server field (below Request Restart) emptied and typed anew.
xdotool key Escape
sleep 0.5
xdotool key Down Down Down Down Return
sleep 0.5
xdotool key Down Down Down
for i in $(seq 16); do xdotool key BackSpace; done
xdotool type --delay 50 "127.0.0.1:$port"
sleep 0.3
xdotool key Up Up Return
wait_log "Contacting server"
wait_log "Sending client info"
wait_log ": 1 racers"

# Quit (the ninth button) and the quit screen's key.
xdotool key Escape
sleep 0.5
xdotool key Down Down Down Down Down Down Down Down Return
sleep 1
press_until_gone y
status=0
wait $pid || status=$?
pid=
[ "$status" -eq 0 ] || fail "game exited with $status"
grep -q "server_name=127.0.0.1:$port" "$dir/config" || fail "config does not keep the server typed"
