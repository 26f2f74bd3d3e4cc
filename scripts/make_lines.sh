#!/bin/sh
# Makes rabbithill's shipped racing lines: the bootstrap rider teaches each skill, then a
# few robot races with --learn give the lines their tests. Usage: make_lines.sh BUILD_DIR
# (default build); writes BUILD_DIR/game/rabbithill/lines_{novice,amateur,expert}.
set -eu
build=$(cd "${1:-build}" && pwd)
sim="$build/bin/skarvex-sim"
home=$(mktemp -d)
trap 'rm -rf "$home"' EXIT
export XDG_DATA_HOME="$home" SK_HOME="$build/game"
lines="$home/Skarvex/rabbithill"
mkdir -p "$lines"
for skill in novice amateur expert; do
    "$sim" teach --track rabbithill --skill $skill --laps 12 --seed 1 --out "$lines" >/dev/null
    for seed in 1 2 3; do
        "$sim" race --track rabbithill --robots 8 --laps 1 --skill $skill --seed $seed \
            --max-seconds 600 --learn >/dev/null
    done
    cp "$lines/lines_$skill" "$build/game/rabbithill/lines_$skill"
done
