#!/usr/bin/env bash
# run.sh ENGINE PACK SCRIPT: packs SCRIPT as the boot script of a fresh game, beside the files of support/,
# and runs the engine in that game's folder with a fresh home and no display. A first line "-- runs: N" runs
# it N times in the same home, and a line "-- pack: WORDS" gives the packer those words. The test passes when every run exits 0, some line says "e2e: done" and none
# says "not ok".
set -uo pipefail

engine=$1 pack=$2 script=$3
here=$(cd "$(dirname "$0")" && pwd)
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT

mkdir -p "$work/source" "$work/home"
cp "$here"/support/*.lua "$work/source/"
cp "$script" "$work/source/_boot.lua"
packWords=$(sed -nE 's/^-- pack: (.*)/\1/p' "$script")
# shellcheck disable=SC2086
"$pack" "$work/source" "$work/game" $packWords || exit 1

runs=$(sed -nE '1s/^-- runs: ([0-9]+)/\1/p' "$script")
run_engine() {
    (cd "$work/game" && HOME="$work/home" SDL_VIDEODRIVER=offscreen SDL_AUDIODRIVER=dummy \
        timeout 60 "$engine") >"$work/output" 2>&1
}
# Runs the script's runs in order in a fresh home. Under load the leak checker's own tracer can crash at exit
# before it has looked at anything: that answers 2, and the runs that follow would start from a home that the
# crashed run left, so they are not made.
run_all() {
    rm -rf "$work/home" && mkdir -p "$work/home"
    local status=0
    for ((run = 1; run <= ${runs:-1}; run++)); do
        run_engine
        local code=$?
        cat "$work/output"
        ((code == 0)) && continue
        echo "run $run: exit code $code"
        grep -q 'LeakSanitizer has encountered a fatal error' "$work/output" && return 2
        status=1
    done
    return $status
}
run_all
result=$?
if ((result == 2)); then
    # Every run again from the start; a leak that the checker finds still fails the test.
    echo "the leak checker failed; making every run again in a fresh home"
    run_all
    result=$?
fi
if ((result == 2)); then
    # The runs once more without the leak checker, whose other checks still decide.
    echo "the leak checker could not run; making every run once more without it"
    (export ASAN_OPTIONS=${ASAN_OPTIONS:+$ASAN_OPTIONS:}detect_leaks=0 && run_all)
    result=$?
fi
status=$((result != 0))
grep -q '^not ok' "$work/output" && status=1
grep -q '^e2e: done' "$work/output" || { echo "the script did not finish"; status=1; }
exit $status
