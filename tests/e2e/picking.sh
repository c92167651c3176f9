#!/usr/bin/env bash
# picking.sh ENGINE PACK SAMPLE_SOURCE: plays the sample's inn in a real window on a virtual X display,
# moves the pointer onto the traveller and clicks, with and without the letterbox, and passes when the game
# saw the rollover, the click and the agent under the pointer. Skipped where the display tools are missing.
set -uo pipefail

engine=$1 pack=$2 sample=$3
source "$(dirname "$0")/window/display.sh"

echo 'PickingLetterbox = true dofile("picking.lua")' >"$work/picking_letterbox.lua"
source "$here/support/sample_game.sh"
make_sample_game "$here/picking/picking.lua" "$work/picking_letterbox.lua" || exit 1

failed=0
for script in picking.lua picking_letterbox.lua; do
    : >"$work/output"
    (cd "$work/game" && HOME="$work/home" SDL_VIDEODRIVER=x11 SDL_AUDIODRIVER=dummy timeout 60 "$engine" \
        LoadScript "$script") >"$work/output" 2>&1 &
    game_pid=$!
    for _ in $(seq 300); do grep -q '^point ' "$work/output" && break; sleep 0.1; done
    read -r _ x y < <(grep '^point ' "$work/output" | head -n1)
    window=$(find_window)
    if [[ -z $window || -z ${x:-} ]]; then
        echo "no game window or no point"
        cat "$work/output"
        exit 1
    fi
    # The letterbox's window grows to 800 x 600 when its device is reset, which a busy display may show late.
    size=800x450
    [[ $script == picking_letterbox.lua ]] && size=800x600
    for _ in $(seq 50); do
        xdotool getwindowgeometry "$window" | grep -q "Geometry: $size" && break
        sleep 0.1
    done
    xdotool mousemove --window "$window" "$x" "$y"
    sleep 0.5
    xdotool click 1
    wait "$game_pid"
    code=$?
    game_pid=
    echo "== $script"
    grep -E '^(ok|not ok|point|e2e)' "$work/output"
    if ((code != 0)) || grep -q '^not ok' "$work/output" || ! grep -q '^e2e: done' "$work/output"; then
        echo "exit code $code"
        cat "$work/output"
        failed=1
    fi
    # The pictures stay where the reader can look at them.
    [[ -n ${PICKING_PICTURES:-} ]] && cp "$work"/game/Pack/picking*.png "$PICKING_PICTURES"/ 2>/dev/null
done
exit $failed
