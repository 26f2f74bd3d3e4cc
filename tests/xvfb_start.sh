# Sourced by the screen tests: starts a virtual X display of $XVFB_SCREEN (default 800x600)
# at 24 bits, exports DISPLAY and a scratch folder $work, and on exit stops the display, the
# program in $pid if any, and removes $work. A missing or failing Xvfb is a failure, never a
# skip: these tests need a display and must not pass without one.
command -v Xvfb >/dev/null || { echo "Xvfb is missing"; exit 1; }
work="$(mktemp -d)"
trap 'kill $xvfb 2>/dev/null || true; [ -n "$pid" ] && kill $pid 2>/dev/null || true; rm -rf "$work"' EXIT
Xvfb -displayfd 3 -screen 0 "${XVFB_SCREEN:-800x600}x24" -nolisten tcp 3>"$work/display" >/dev/null 2>&1 &
xvfb=$!
for i in 1 2 3 4 5 6 7 8 9 10; do [ -s "$work/display" ] && break; sleep 0.5; done
[ -s "$work/display" ] || { echo "Xvfb did not start"; exit 1; }
export DISPLAY=":$(cat "$work/display")"
