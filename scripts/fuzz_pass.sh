#!/bin/sh
# The fuzz pass of ./test.sh: runs every built fuzz target of build-fuzz over its corpus, or
# only the targets named as arguments (e.g. scripts/fuzz_pass.sh fuzz_menus fuzz_demo).
set -e
root="$(cd "$(dirname "$0")/.." && pwd)"
cd "$root"
# The fuzz pass shares one time budget (SK_FUZZ_BUDGET seconds, 160 by default) among the
# targets by the shares in fuzz/shares (a target not listed has share 1), at least 3 s each,
# so that the targets with the most code behind them get the most time and adding targets
# does not stretch the whole run; SK_FUZZ_SECONDS sets a fixed time per target instead.
# Any sanitizer report, crash, leak, timeout or running out of memory fails the pass; the
# input that caused it is kept under build-fuzz/artifacts/<target>/.
budget="${SK_FUZZ_BUDGET:-160}"
share_of() {
    s=$(awk -v n="$1" '$1 == n { print $2 }' "$root/fuzz/shares" 2>/dev/null || true)
    echo "${s:-1}"
}
total=0
targets=""
for name in ${*:-$(cd build-fuzz/fuzz-bin && ls -d fuzz_*)}; do targets="$targets build-fuzz/fuzz-bin/$name"; done
for target in $targets; do
    [ -x "$target" ] && total=$(( total + $(share_of "$(basename "$target")") ))
done
[ "$total" -gt 0 ] || total=1
for target in $targets; do
    [ -x "$target" ] || continue
    name="$(basename "$target")"
    seconds="${SK_FUZZ_SECONDS:-$(( budget * $(share_of "$name") / total ))}"
    [ "$seconds" -ge 3 ] || seconds=3
    corpus="$root/fuzz/corpus/$name"
    work="$root/build-fuzz/corpus-run/$name"
    artifacts="$root/build-fuzz/artifacts/$name"
    log="$root/build-fuzz/$name.log"
    mkdir -p "$work" "$artifacts"
    [ -d "$corpus" ] && cp -r "$corpus"/. "$work"/ 2>/dev/null || true
    dict=""
    [ -f "$root/fuzz/dict/$name.dict" ] && dict="-dict=$root/fuzz/dict/$name.dict"
    echo "-- $name for ${seconds}s"
    status=0
    "$target" -max_total_time="$seconds" -timeout=10 -rss_limit_mb=2048 -print_final_stats=0 \
        -artifact_prefix="$artifacts/" $dict "$work" >"$log" 2>&1 || status=$?
    if [ "$status" -ne 0 ] || grep -q "runtime error:\|ERROR: [A-Za-z]*Sanitizer\|ERROR: libFuzzer" "$log"; then
        tail -n 40 "$log"
        echo "FUZZ FAILURE: $name (exit status $status); log: $log"
        grep -o "Test unit written to .*" "$log" || true
        echo "input kept in: $artifacts/"
        exit 1
    fi
done
