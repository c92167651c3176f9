#!/usr/bin/env bash
# closed_output.sh ENGINE PACK: an engine whose output goes to a program that has ended, as a log piped to a
# reader that stopped does, plays on: it saves after that, and ends with 0.
set -uo pipefail

engine=$1 pack=$2
here=$(cd "$(dirname "$0")" && pwd)
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT

mkdir -p "$work/source" "$work/home"
cp "$here/closed_output/boot.lua" "$work/source/_boot.lua"
"$pack" "$work/source" "$work/game" || exit 1

# The reader takes the first byte and ends.
(cd "$work/game" && HOME="$work/home" SDL_VIDEODRIVER=offscreen SDL_AUDIODRIVER=dummy timeout 60 "$engine" 2>&1) |
    head -c 1 >/dev/null
code=${PIPESTATUS[0]}
status=0
((code == 0)) || { echo "not ok the engine ends with $code"; status=1; }
[[ -s "$work/home/Documents/Kestrune Games/game/Late.save" ]] || { echo "not ok the save is written"; status=1; }
((status == 0)) && echo "ok"
exit $status
