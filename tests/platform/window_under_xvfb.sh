#!/bin/sh
# Runs the window input test program in a virtual X display of 800 x 600. Fails when
# Xvfb cannot start: this test needs a display and must not pass without one.
set -e
program="$1"
work="$(mktemp -d)"
trap 'kill $xvfb 2>/dev/null || true; rm -rf "$work"' EXIT
Xvfb -displayfd 3 -screen 0 800x600x24 -nolisten tcp 3>"$work/display" >/dev/null 2>&1 &
xvfb=$!
for i in 1 2 3 4 5 6 7 8 9 10; do [ -s "$work/display" ] && break; sleep 0.5; done
[ -s "$work/display" ] || { echo "Xvfb did not start"; exit 1; }
export DISPLAY=":$(cat "$work/display")"
unset VELK_LOGFILE
export ASAN_OPTIONS="${ASAN_OPTIONS:+$ASAN_OPTIONS:}fast_unwind_on_malloc=0"
export LSAN_OPTIONS="suppressions=$(dirname "$0")/../shell/lsan_system_libraries.supp:print_suppressions=0${LSAN_OPTIONS:+:$LSAN_OPTIONS}"
VELK_OPTIONS="[msgbox:off]" "$program" 800 600
