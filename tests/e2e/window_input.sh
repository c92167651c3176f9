#!/usr/bin/env bash
# window_input.sh ENGINE PACK: runs a game in a real window on a virtual X display, presses a key and clicks in
# the window, and passes when the game's input mapper saw both; then, under a window manager, holds the button
# down while another window takes the focus and lets it go there, and passes when the game hears the release and
# the next click. Skipped where the display tools are missing.
set -uo pipefail

engine=$1 pack=$2
source "$(dirname "$0")/window/display.sh"
if ! command -v openbox >/dev/null; then
    echo "openbox is missing"
    [[ -n ${CI:-} ]] && exit 1
    exit 77
fi

cp "$here"/support/*.lua "$work/source/"
cp "$here/window/boot.lua" "$work/source/_boot.lua"
"$pack" "$work/source" "$work/game" || exit 1

(cd "$work/game" && HOME="$work/home" SDL_VIDEODRIVER=x11 SDL_AUDIODRIVER=dummy timeout 60 "$engine") \
    >"$work/output" 2>&1 &
game_pid=$!
for _ in $(seq 300); do grep -q '^ready' "$work/output" && break; sleep 0.1; done
window=$(find_window)
[[ -n $window ]] || { echo "no game window"; cat "$work/output"; exit 1; }

# Without a window manager the keyboard follows the pointer, so the pointer goes into the window first.
xdotool mousemove --window "$window" 120 90
sleep 0.3
xdotool key a
sleep 0.3
xdotool click 1

# A window manager that gives another window the focus takes the pointer, so the held button is let go there.
for _ in $(seq 300); do grep -q '^held' "$work/output" && break; sleep 0.1; done
openbox --sm-disable >"$work/openbox.log" 2>&1 &
wm_pid=$!
xmessage -name other "another program" &
other_pid=$!
trap 'kill "$wm_pid" "$other_pid" 2>/dev/null; cleanup' EXIT
other=$(find_window "^other\$")
sleep 1
xdotool windowactivate --sync "$window"
sleep 0.5
xdotool mousemove --window "$window" 120 90 mousedown 1
sleep 0.5
xdotool windowactivate --sync "$other"
sleep 0.5
xdotool mouseup 1
sleep 0.5
xdotool windowactivate --sync "$window"
sleep 0.5
xdotool mousemove --window "$window" 120 90 click 1
wait "$game_pid"
code=$?
game_pid=
cat "$work/output"
((code == 0)) || { echo "exit code $code"; exit 1; }
grep -q '^not ok' "$work/output" && exit 1
grep -q '^e2e: done' "$work/output" || { echo "the script did not finish"; exit 1; }
