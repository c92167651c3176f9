#!/usr/bin/env bash
# fullscreen_alone.sh ENGINE PACK SAMPLE_SOURCE: plays the sample's inn in the full screen of a virtual X display
# of 1024 x 768 that no window manager runs, while another program resizes and moves the game's window. It
# passes when the window is back over the whole display after each, and Alt and Enter then give the window of
# the preferences' size. Skipped where the display tools are missing.
set -uo pipefail

engine=$1 pack=$2 sample=$3
source "$(dirname "$0")/window/display.sh"
if ! command -v xwininfo >/dev/null; then
    echo "xwininfo is missing"
    [[ -n ${CI:-} ]] && exit 1
    exit 77
fi
source "$here/support/sample_game.sh"
make_sample_game "$here"/window_display/window_display.lua || exit 1

(cd "$work/game" && HOME="$work/home" SDL_VIDEODRIVER=x11 SDL_AUDIODRIVER=dummy \
    exec timeout 60 "$engine" LoadScript window_display.lua) >"$work/output" 2>&1 &
game_pid=$!

failed=0
expect_window() {
    local seen
    seen=$(geometry)
    [[ $seen == $2 ]] && echo "ok $1 ($seen)" || { echo "not ok $1 ($seen)"; failed=1; }
}

wait_for fullscreen
window=$(find_window)
[[ -n $window ]] || { echo "no game window"; cat "$work/output"; exit 1; }
sleep 0.5
expect_window "the full screen covers the display" 1024x768+0+0
xdotool windowsize "$window" 800 450
sleep 1
expect_window "a resized full-screen window covers the display again" 1024x768+0+0
xdotool windowmove "$window" 100 50
sleep 1
expect_window "and so does a moved one" 1024x768+0+0
xdotool windowactivate --sync "$window" key alt+Return 2>/dev/null || xdotool key --window "$window" alt+Return

wait_for windowed
expect_window "Alt and Enter give the window of the preferences" "800x450+*"
exit $failed
