#!/usr/bin/env bash
# no_pack.sh ENGINE: without a "Pack" folder the engine reports that the game data are missing, and exits 1.
set -uo pipefail
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
mkdir -p "$work/home" "$work/game"
output=$(cd "$work/game" && HOME="$work/home" SDL_VIDEODRIVER=offscreen timeout 30 "$1" 2>&1)
code=$?
echo "$output"
((code == 1)) && grep -q "Could not load game data!" <<<"$output" &&
    grep -q "Unfortunately, this error cannot be recovered." <<<"$output"
