#!/bin/sh
# Runs the window input test program in a virtual X display of 800 x 600. Fails when
# Xvfb cannot start: this test needs a display and must not pass without one.
set -e
program="$1"
. "$(dirname "$0")/../xvfb_start.sh"
unset VELK_LOGFILE
export ASAN_OPTIONS="${ASAN_OPTIONS:+$ASAN_OPTIONS:}fast_unwind_on_malloc=0"
export LSAN_OPTIONS="suppressions=$(dirname "$0")/../shell/lsan_system_libraries.supp:print_suppressions=0${LSAN_OPTIONS:+:$LSAN_OPTIONS}"
VELK_OPTIONS="[msgbox:off]" "$program" 800 600
