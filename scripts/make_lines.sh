#!/bin/sh
# Makes a track's shipped racing lines: the bootstrap rider teaches each skill, then a
# few robot races with --learn give the lines their tests.
# Usage: make_lines.sh [BUILD_DIR [OUT_DIR [TRACK]]]
# BUILD_DIR (default build) holds bin/skarvex-sim and the generated game/; TRACK (default
# rabbithill) is a track folder there; OUT_DIR (default data/lines/TRACK beside this script)
# receives lines_{novice,amateur,expert}, which the build copies into BUILD_DIR/game/TRACK.
# Every seed is fixed, so a second run with the same build writes the same bytes: compare
# two OUT_DIRs to check.
set -eu
here=$(cd "$(dirname "$0")" && pwd)
build=$(cd "${1:-build}" && pwd)
track=${3:-rabbithill}
out=${2:-"$here/../data/lines/$track"}
sim="$build/bin/skarvex-sim"
[ -x "$sim" ] || { echo "make_lines.sh: no $sim (build skarvex-sim game_data)" >&2; exit 1; }
mkdir -p "$out"
out=$(cd "$out" && pwd)
# A private home folder: the races read and learn on the lines just taught there, never on
# the user's own nor on the copies already shipped in the game folder.
home=$(mktemp -d)
trap 'rm -rf "$home"' EXIT
export XDG_DATA_HOME="$home" SK_HOME="$build/game"
lines="$home/Skarvex/$track"
mkdir -p "$lines"
# Teaching laps per skill, and the robot races (8 robots, one lap each) with their seeds.
teach_laps=10
race_seeds="11 12 13"
for skill in novice amateur expert; do
    # teach: its summary line only (the per-lap lines are in its own output).
    "$sim" teach --track "$track" --skill $skill --laps $teach_laps --seed 1 \
        --out "$lines" >/dev/null 2>"$home/teach.err" || { cat "$home/teach.err" >&2; exit 1; }
    grep -v '^lap ' "$home/teach.err" | sed "s/^/$skill teach: /" >&2 || true
    for seed in $race_seeds; do
        # Status 2 is ODE's warning, kept; anything else stops the run. The summary (the
        # times, and any robot that did not finish) stays visible.
        status=0
        "$sim" race --track "$track" --robots 8 --laps 1 --skill $skill --seed $seed \
            --max-seconds 600 --learn >/dev/null 2>"$home/race.err" || status=$?
        grep -v '^lap ' "$home/race.err" | sed "s/^/$skill seed $seed: /" >&2 || true
        if [ $status -ne 0 ] && [ $status -ne 2 ]; then
            echo "make_lines.sh: the $skill race with seed $seed failed ($status)" >&2
            exit 1
        fi
    done
    cp "$lines/lines_$skill" "$out/lines_$skill"
done
echo "make_lines.sh: wrote $out/lines_{novice,amateur,expert}" >&2
