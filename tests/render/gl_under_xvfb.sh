#!/bin/sh
# Runs the OpenGL test binary in a virtual X display with Mesa's software renderer, 8 bits
# per channel. A missing Xvfb or display is a failure, never a skip.
set -e
tests="$1"
XVFB_SCREEN=640x480
. "$(dirname "$0")/../xvfb_start.sh"
export XDG_DATA_HOME="$work/home"
# Sanitizer builds: the slow unwinder that leak suppressions of the driver need deadlocks
# inside llvmpipe's shader compiler, so leaks are not checked here (the headless tests check
# ours); everything else the sanitizers find still fails the run.
export ASAN_OPTIONS="${ASAN_OPTIONS:+$ASAN_OPTIONS:}detect_leaks=0"
export VELK_LOGFILE="$work/log.txt"
"$tests"
