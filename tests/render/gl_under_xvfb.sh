#!/bin/sh
# Runs the OpenGL test binary in a virtual X display with Mesa's software renderer, 8 bits
# per channel. A missing Xvfb or display is a failure, never a skip.
set -e
tests="$1"
command -v Xvfb >/dev/null || { echo "Xvfb is missing"; exit 1; }
work="$(mktemp -d)"
trap 'kill $xvfb 2>/dev/null || true; rm -rf "$work"' EXIT
Xvfb -displayfd 3 -screen 0 640x480x24 -nolisten tcp 3>"$work/display" >/dev/null 2>&1 &
xvfb=$!
for i in 1 2 3 4 5 6 7 8 9 10; do [ -s "$work/display" ] && break; sleep 0.5; done
[ -s "$work/display" ] || { echo "Xvfb did not start"; exit 1; }
export DISPLAY=":$(cat "$work/display")"
export XDG_DATA_HOME="$work/home"
# Sanitizer builds: the slow unwinder that leak suppressions of the driver need deadlocks
# inside llvmpipe's shader compiler, so leaks are not checked here (the headless tests check
# ours); everything else the sanitizers find still fails the run.
export ASAN_OPTIONS="${ASAN_OPTIONS:+$ASAN_OPTIONS:}detect_leaks=0"
export VELK_LOGFILE="$work/log.txt"
"$tests"
