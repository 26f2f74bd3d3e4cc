# Sourced by the game's screen tests after xvfb_start.sh: the home folder in the scratch
# folder, the log in its usual place, and the sanitizer's settings for a game on Mesa.
# Under the sanitizer, leak checks stay with the headless process tests: the exact unwinder
# they need deadlocks against the software renderer's shader compiler (both take the
# unwinder's lock), and the fast one cannot see through the driver to match suppressions.
export XDG_DATA_HOME="$work/home"
unset VELK_LOGFILE
export ASAN_OPTIONS="${ASAN_OPTIONS:+$ASAN_OPTIONS:}detect_leaks=0"
