#!/usr/bin/env bash
# sample_lines.sh ENGINE PACK SAMPLE_SOURCE: plays the sample's inn with no display, and passes when its
# greeting shows in both languages, the language preference chooses the database, and a click on a thing
# sounds.
set -uo pipefail

engine=$1 pack=$2 sample=$3
here=$(cd "$(dirname "$0")" && pwd)
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT

source "$here/support/sample_game.sh"
make_sample_game "$here/sample_lines/sample_lines.lua" || exit 1
(cd "$work/game" && HOME="$work/home" SDL_VIDEODRIVER=offscreen SDL_AUDIODRIVER=dummy timeout 60 "$engine" \
    LoadScript sample_lines.lua) >"$work/output" 2>&1
code=$?
cat "$work/output"
((code == 0)) && ! grep -q '^not ok' "$work/output" && grep -q '^e2e: done' "$work/output"
