#!/usr/bin/env bash
# window_input.sh ENGINE PACK: runs a game in a real window on a virtual X display, presses a key and clicks in
# the window, and passes when the game's input mapper saw both. Skipped where the display tools are missing.
set -uo pipefail

engine=$1 pack=$2
source "$(dirname "$0")/window/display.sh"

cp "$here"/support/*.lua "$work/source/"
cp "$here/window/boot.lua" "$work/source/_boot.lua"
"$pack" "$work/source" "$work/game" || exit 1

(cd "$work/game" && HOME="$work/home" SDL_VIDEODRIVER=x11 SDL_AUDIODRIVER=dummy timeout 60 "$engine") \
    >"$work/output" 2>&1 &
game_pid=$!
for _ in $(seq 300); do grep -q '^ready' "$work/output" && break; sleep 0.1; done
window=$(xdotool search --sync --onlyvisible --name "Kestrune" | head -n1)
[[ -n $window ]] || { echo "no game window"; cat "$work/output"; exit 1; }

# Without a window manager the keyboard follows the pointer, so the pointer goes into the window first.
xdotool mousemove --window "$window" 120 90
sleep 0.3
xdotool key a
sleep 0.3
xdotool click 1
wait "$game_pid"
code=$?
game_pid=
cat "$work/output"
((code == 0)) || { echo "exit code $code"; exit 1; }
grep -q '^not ok' "$work/output" && exit 1
grep -q '^e2e: done' "$work/output" || { echo "the script did not finish"; exit 1; }
