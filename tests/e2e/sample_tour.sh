#!/usr/bin/env bash
# sample_tour.sh ENGINE GAME: plays the sample game's scripted tour in a copy of its folder, with a fresh home
# and no display. It passes when the tour ends of itself, every stop of it is reported, the ambience plays, and
# each screenshot holds a picture: a frame of one colour compresses to a few kilobytes, the room to far more.
set -uo pipefail
engine=$1 game=$2
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
mkdir -p "$work/home"
cp -r "$game" "$work/game"
# A fixed step per frame, so that every run of the tour is the same.
output=$(cd "$work/game" && HOME="$work/home" KESTRUNE_FRAME_MS=33 SDL_VIDEODRIVER=offscreen SDL_AUDIODRIVER=dummy \
    timeout 120 "$engine" LoadScript tour.lua 2>&1)
code=$?
echo "$output"
status=0
((code == 0)) || { echo "exit code $code"; status=1; }
for line in 'sample: the first room' 'sample: the traveller turns his head to the camera' 'sample: the label reads "You see the traveller"' \
    'sample: the label reads "You see a crate"' 'sample: the hero stepped on the mat' 'sample: the ambience plays' \
    'sample: the choices are 1: Who are you?, 2: What is in the crate?, 3: Goodbye.' \
    'sample: the traveller has given the key' 'sample: the label reads "You open the crate: it is empty"'; do
    grep -qF "$line" <<<"$output" || { echo "missing: $line"; status=1; }
done
for shot in sample_room_1.png sample_room_2.png sample_room_3.png; do
    grep -qF "sample: screenshot $shot" <<<"$output" || { echo "missing: the screenshot $shot"; status=1; }
    size=$(stat -c %s "$work/game/Pack/$shot" 2>/dev/null || echo 0)
    ((size > 60000)) || { echo "$shot holds no picture ($size bytes)"; status=1; }
done
exit $status
