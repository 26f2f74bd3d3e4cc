# Sourced by the game's screen tests after xvfb_start.sh: the home folder in the scratch
# folder, the log in its usual place, and the sanitizer's settings for a game on Mesa.
# Under the sanitizer, leak checks stay with the headless process tests: the exact unwinder
# they need deadlocks against the software renderer's shader compiler (both take the
# unwinder's lock), and the fast one cannot see through the driver to match suppressions.
export XDG_DATA_HOME="$work/home"
unset VELK_LOGFILE
export ASAN_OPTIONS="${ASAN_OPTIONS:+$ASAN_OPTIONS:}detect_leaks=0"
# The quit screen's key ("any key to exit"), pressed again every 2 s while the game in $pid
# runs, for at most 30 s. A frame that stalls (the software renderer compiling shaders under
# the sanitizer took 17 s once) gathers the queued keys into one frame, and activating "Quit"
# drops the rest of its frame's keys, this one too.
press_until_gone() {
    for i in $(seq 60); do
        kill -0 $pid 2>/dev/null || return 0
        [ $((i % 4)) -eq 1 ] && xdotool key "$1"
        sleep 0.5
    done
}
