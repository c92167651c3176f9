#!/usr/bin/env bash
# sample_dialog.sh ENGINE PACK SAMPLE_SOURCE: talks with the sample's traveller through the dialog functions,
# saves, and in a second run loads the save, and passes when what the conversation changed came back. The
# sample's own slot is a folder, which its saves cannot replace.
set -uo pipefail

engine=$1 pack=$2 sample=$3
here=$(cd "$(dirname "$0")" && pwd)
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT

source "$here/support/sample_game.sh"
make_sample_game "$here/sample_dialog/sample_dialog.lua" || exit 1
mkdir -p "$work/home/Documents/Kestrune Games/game/Sample.save"
status=0
for run in 1 2; do
    (cd "$work/game" && HOME="$work/home" KESTRUNE_FRAME_MS=33 SDL_VIDEODRIVER=offscreen SDL_AUDIODRIVER=dummy \
        timeout 60 "$engine" LoadScript sample_dialog.lua) >"$work/output" 2>&1
    code=$?
    cat "$work/output"
    ((code == 0)) || { echo "run $run: exit code $code"; status=1; }
    grep -q '^not ok' "$work/output" && status=1
    grep -q 'failed execution' "$work/output" && { echo "run $run: a script call failed"; status=1; }
    grep -q '^e2e: done' "$work/output" || { echo "run $run did not finish"; status=1; }
done
grep -q '^ok the saved conversation' "$work/output" || { echo "the second run did not load the save"; status=1; }
exit $status
