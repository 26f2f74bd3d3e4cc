#!/bin/sh
# Runs the game once per terrain rendering method ("render_texture" Software,
# Hardware/Copy, Hardware/Direct) in a virtual X display: the log must name the method at
# load, and the screenshot's lower part must be textured, shaded ground. A missing Xvfb is
# a failure, never a skip.
set -e
game="$1"
closer="$2"
check="$3"
. "$(dirname "$0")/../xvfb_start.sh"
. "$(dirname "$0")/game_env.sh"
run() { # method-name expected-log-line
    export XDG_DATA_HOME="$work/home-$1"
    dir="$XDG_DATA_HOME/Skarvex"
    mkdir -p "$dir"
    printf 'render_texture=%s\n' "$1" >"$dir/config"
    VELK_OPTIONS="[msgbox:off]" "$game" --lock-fps 30 --nosound --hidden-hud --debug &
    pid=$!
    sleep 5
    xdotool key Escape
    sleep 1
    xdotool key s
    sleep 1
    "$closer" Skarvex
    status=0
    wait $pid || status=$?
    [ "$status" -eq 0 ] || { echo "$1: game exited with $status"; cat "$dir/lastlog.txt"; exit 1; }
    grep -qF "$2" "$dir/lastlog.txt" || { echo "$1: log lacks \"$2\""; cat "$dir/lastlog.txt"; exit 1; }
    [ -s "$dir/screenshot001.png" ] || { echo "$1: no screenshot"; exit 1; }
    "$check" "$dir/screenshot001.png" ground || { echo "$1: no textured ground below"; exit 1; }
}
run Software "Terrain texture rendering with TexSubImage"
run Hardware/Copy "Terrain texture rendering with CopyTexSubImage"
run Hardware/Direct "Terrain texture rendering with framebuffer objects"
echo "ok"
