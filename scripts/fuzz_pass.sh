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
# One target's run; 1 (with the log's tail and the kept input named) on any finding.
run_target() {
    target="$1"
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
        # One block, so that the other lanes' lines do not break into it.
        report=$(
            tail -n 40 "$log"
            echo "FUZZ FAILURE: $name (exit status $status); log: $log"
            grep -o "Test unit written to .*" "$log" || true
            echo "input kept in: $artifacts/"
        )
        printf '%s\n' "$report"
        return 1
    fi
    return 0
}
# The targets run in as many lanes as there are processors (SK_FUZZ_LANES sets it): each lane
# takes the next target no lane has claimed yet, the longest first, so the lanes end close
# together. Each target keeps its own time; a lane stops at its first finding, and the pass
# fails if any lane did.
lanes="${SK_FUZZ_LANES:-$(nproc 2>/dev/null || echo 1)}"
[ "$lanes" -ge 1 ] 2>/dev/null || lanes=1
ordered=""
for target in $targets; do
    [ -x "$target" ] && ordered="$ordered
$(share_of "$(basename "$target")") $target"
done
ordered=$(echo "$ordered" | sort -k1,1nr -k2,2 | awk 'NF == 2 { print $2 }')
claims="$root/build-fuzz/claims"
rm -rf "$claims"
mkdir -p "$claims"
pids=""
lane=0
while [ "$lane" -lt "$lanes" ]; do
    (
        for target in $ordered; do
            mkdir "$claims/$(basename "$target")" 2>/dev/null || continue
            run_target "$target" || exit 1
        done
    ) &
    pids="$pids $!"
    lane=$(( lane + 1 ))
done
failed=0
for pid in $pids; do wait "$pid" || failed=1; done
rm -rf "$claims"
exit "$failed"
