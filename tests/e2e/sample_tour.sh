#!/usr/bin/env bash
# sample_tour.sh ENGINE GAME [PICTURES]: plays the sample game from its start to its end in a real window on a
# virtual X display, through real input. The game's tour (tour.lua) says what to do next on a line "tour:
# click X Y", "tour: point X Y" or "tour: key NAME", and this script does each in turn with xdotool. It passes
# when the game has ended by itself, every stop of the tour was reported in order, the state after loading the
# save is the state that was saved, and each screenshot holds a picture: a frame of one colour compresses to a
# few kilobytes, a room to far more. The screenshots are copied to PICTURES when it is given. Skipped where
# the display tools are missing.
set -uo pipefail

engine=$1 game=$2 pictures=${3:-}
source "$(dirname "$0")/window/display.sh"
source "$(dirname "$0")/leak_checker.sh"
cp -r "$game" "$work/game"

# Moves the pointer to the pixel of the window. A warp alone is not seen as a motion of the pointer, which a
# step to the side and back through the test extension makes.
point() {
    xdotool mousemove --window "$window" "$1" "$2" && xdotool mousemove_relative 1 0 &&
        xdotool mousemove_relative -- -1 0
}

# A fixed step per frame, so that every run of the tour is the same.
(cd "$work/game" && HOME="$work/home" KESTRUNE_FRAME_MS=33 SDL_VIDEODRIVER=x11 SDL_AUDIODRIVER=dummy \
    exec timeout 400 "$engine" LoadScript tour.lua) >"$work/output" 2>&1 &
game_pid=$!

step=1
window=
while kill -0 "$game_pid" 2>/dev/null; do
    request=$(grep -a '^tour: ' "$work/output" | sed -n "${step}p")
    if [[ -z $request ]]; then
        sleep 0.1
        continue
    fi
    if [[ -z $window ]]; then
        window=$(find_window)
        [[ -n $window ]] || { echo "no game window"; break; }
        # The game follows the pointer only while its window has the focus, which no window manager gives.
        xdotool windowfocus "$window"
    fi
    echo "$request"
    read -r _ verb a b <<<"$request"
    case $verb in
        click) point "$a" "$b" && sleep 0.3 && xdotool click 1 ;;
        point) point "$a" "$b" ;;
        key) xdotool key "$a" ;;
    esac
    step=$((step + 1))
done
wait "$game_pid"
code=$?
game_pid=
output=$(grep -av '^tour: ' "$work/output")
grep -a '^sample: ' "$work/output"
[[ -n ${TOUR_LOG:-} ]] && cp "$work/output" "$TOUR_LOG"

status=0
if ((code != 0)) && leak_checker_crashed "$work/output"; then
    echo "the leak checker could not run at the game's exit"
    code=0
fi
((code == 0)) || { echo "$output"; echo "exit code $code"; status=1; }
# Every stop, in the order of play.
stops=(
    'sample: the inn'
    'sample: the opening cutscene plays'
    'sample: the traveller turns his head to the camera'
    'sample: the opening cutscene ends'
    'sample: says Welcome, traveller. Talk to me if you need a bed.'
    'sample: the ambience of the inn plays'
    'sample: the traveller walks to'
    'sample: the traveller stands at -2.5, 5.5'
    'sample: the label reads "You see the innkeeper"'
    'sample: clicked keeper'
    'sample: the choices are 1: Who are you?, 2: What is in the crate?, 3: Goodbye.'
    'sample: asked who'
    'sample: asked crate'
    'sample: asked bye'
    'sample: the conversation ends'
    'sample: the crate is locked'
    'sample: the label reads "The crate is locked. Its key lies in the garden."'
    'sample: the garden'
    'sample: says A garden. The key must lie somewhere on the grass.'
    'sample: the ambience of the garden plays'
    'sample: the traveller picks up the key'
    'sample: the label reads "You pick up the key."'
    'sample: saved Sample.save: in the garden, with the key'
    'sample: loading'
    'sample: the key stays with the traveller'
    'sample: the choices are 1: I found your key in the garden., 2: Goodbye.'
    'sample: asked found'
    'sample: the conversation ends'
    'sample: the traveller opens the crate with the key'
    'sample: the game ends: The end'
)
at=0
for line in "${stops[@]}"; do
    found=$(grep -nF -- "$line" <<<"$output" | cut -d: -f1 | awk -v after="$at" '$1 > after { print; exit }')
    if [[ -z $found ]]; then
        echo "missing, or out of order: $line"
        status=1
    else
        at=$found
    fi
done
# The load brings back what was saved, although the traveller had gone back to the inn since.
saved=$(grep -a -m1 '^sample: saved Sample.save: ' <<<"$output" | sed 's/^sample: saved Sample.save: //')
restored=$(grep -a -m1 '^sample: restored: ' <<<"$output" | sed 's/^sample: restored: //')
[[ -n $saved && $saved == "$restored" ]] || { echo "saved \"$saved\", restored \"$restored\""; status=1; }
for shot in sample_opening.png sample_room_{1,2,3}.png sample_garden_{1,2}.png sample_end.png; do
    grep -qF "sample: screenshot $shot" <<<"$output" || { echo "missing: the screenshot $shot"; status=1; }
    size=$(stat -c %s "$work/game/Pack/$shot" 2>/dev/null || echo 0)
    ((size > 60000)) || { echo "$shot holds no picture ($size bytes)"; status=1; }
    [[ -n $pictures ]] && cp "$work/game/Pack/$shot" "$pictures/" 2>/dev/null
done
exit $status
