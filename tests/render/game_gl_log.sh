#!/bin/sh
# Starts the game with --debug in a virtual X display and checks its log: the driver's
# GL_* lines, Mesa's 8 texture units, the shader programs built without a link failure,
# and the title picture loaded. A missing Xvfb or display is a failure, never a skip.
set -e
game="$1"
. "$(dirname "$0")/../xvfb_start.sh"
export XDG_DATA_HOME="$work/home"
# Sanitizer builds: the slow unwinder that leak suppressions of the driver need deadlocks
# inside llvmpipe's shader compiler, so leaks are not checked here (the headless tests check
# ours); everything else the sanitizers find still fails the run.
export ASAN_OPTIONS="${ASAN_OPTIONS:+$ASAN_OPTIONS:}detect_leaks=0"
unset VELK_LOGFILE
VELK_OPTIONS="[msgbox:off]" "$game" --debug --nosound --lock-fps 30 &
pid=$!
sleep 4
kill -TERM $pid
status=0
wait $pid || status=$?
log="$work/home/Skarvex/lastlog.txt"
[ "$status" -eq 0 ] || { echo "game exited with $status"; cat "$log"; exit 1; }
for line in "GL_VENDOR: " "GL_RENDERER: " "GL_VERSION: " "GL_EXTENSIONS: " "] 8 texture units"; do
    grep -q -- "$line" "$log" || { echo "no '$line' line"; cat "$log"; exit 1; }
done
if grep -q "link status\|shader status" "$log"; then echo "shader build failed"; cat "$log"; exit 1; fi
if grep -q "Can't open texture \"@title.ppm\"" "$log"; then echo "no title picture"; exit 1; fi
echo "ok"
