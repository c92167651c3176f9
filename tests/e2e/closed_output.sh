#!/usr/bin/env bash
# closed_output.sh ENGINE PACK: an engine whose output goes to a program that has ended, as a log piped to a
# reader that stopped does, plays on: it saves after that, and ends with 0. A program that it starts still
# ends at a closed pipe, and past the limit on the size of files, as programs do.
set -uo pipefail

engine=$1 pack=$2
here=$(cd "$(dirname "$0")" && pwd)
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT

mkdir -p "$work/source" "$work/home"
cp "$here/closed_output/boot.lua" "$work/source/_boot.lua"
cp "$here/closed_output/child.sh" "$work/source/child.sh"
"$pack" "$work/source" "$work/game" || exit 1
chmod +x "$work/game/Pack/child.sh"

# The reader takes the first byte and ends.
(cd "$work/game" && HOME="$work/home" SDL_VIDEODRIVER=offscreen SDL_AUDIODRIVER=dummy timeout 60 "$engine" 2>&1) |
    head -c 1 >/dev/null
code=${PIPESTATUS[0]}
status=0
((code == 0)) || { echo "not ok the engine ends with $code"; status=1; }
[[ -s "$work/home/Documents/Kestrune Games/game/Late.save" ]] || { echo "not ok the save is written"; status=1; }
# The mask in hexadecimal; the closed pipe's signal is the 13th, that of the limit on the size of files the 25th,
# and the engine ignores both.
for _ in $(seq 50); do [[ -s $work/home/child_signals ]] && break; sleep 0.1; done
ignored=$(cat "$work/home/child_signals" 2>/dev/null)
[[ -n $ignored ]] || { echo "not ok the program starts"; status=1; }
for signal in 13:"closed pipe's" 25:"file size limit's"; do
    (((0x${ignored:-0} >> (${signal%%:*} - 1)) & 1)) &&
        { echo "not ok the program starts with the ${signal#*:} signal ignored"; status=1; }
done
((status == 0)) && echo "ok"
exit $status
