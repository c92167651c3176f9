#!/usr/bin/env bash
# sample_calls.sh ENGINE PACK SAMPLE_SOURCE [COUNT] [SEED]: plays the sample with no display under random calls of
# the script functions (sample_calls/sample_calls.lua), and passes when the game came through them all and ended
# by itself. SAMPLE_CALLS_COUNT and SAMPLE_CALLS_SEED override the counts.
set -uo pipefail

engine=$1 pack=$2 sample=$3
count=${SAMPLE_CALLS_COUNT:-${4:-10000}} seed=${SAMPLE_CALLS_SEED:-${5:-1}}
here=$(cd "$(dirname "$0")" && pwd)
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT

echo "SampleCallsCount = $count SampleCallsSeed = $seed" >"$work/sample_calls_counts.lua"
source "$here/support/sample_game.sh"
make_sample_game "$here/sample_calls/sample_calls.lua" "$work/sample_calls_counts.lua" || exit 1
(cd "$work/game" && HOME="$work/home" KESTRUNE_FRAME_MS=33 SDL_VIDEODRIVER=offscreen SDL_AUDIODRIVER=dummy \
    timeout 600 "$engine" LoadScript sample_calls.lua) >"$work/output" 2>&1
code=$?
# The calls' own complaints are many; the end of the output says how far the game came.
tail -n 60 "$work/output"
((code == 0)) && grep -q '^e2e: done' "$work/output"
