#!/usr/bin/env bash
# closed_streams.sh ENGINE PACK: an engine started without standard input, output and error, as a launcher may
# start a game, plays as it does with them: its log lines go into no file that its game writes, nor into its
# connection to the display, where they held the start for ever. The game runs off screen and then on a virtual
# X display, which CI has; elsewhere a missing Xvfb skips that run.
set -uo pipefail

engine=$1 pack=$2
here=$(cd "$(dirname "$0")" && pwd)
work=$(mktemp -d)
cleanup() {
    [[ -n ${display_pid:-} ]] && kill "$display_pid" 2>/dev/null
    rm -rf "$work"
}
trap cleanup EXIT

mkdir -p "$work/source"
cp "$here/closed_streams/boot.lua" "$work/source/_boot.lua"
"$pack" "$work/source" "$work/game" || exit 1
status=0

# A run in a fresh home with the video driver given; a game held for good is killed, since it hears no ending
# signal while it waits on the display.
play() {
    rm -rf "$work/home" "$work/game/Pack/journal.txt" && mkdir -p "$work/home"
    (cd "$work/game" && HOME="$work/home" SDL_VIDEODRIVER=$1 SDL_AUDIODRIVER=dummy \
        timeout -s KILL 60 "$engine" 0<&- 1>&- 2>&-)
    local code=$?
    ((code == 0)) || { echo "not ok on $1 the engine ends with $code"; status=1; }
    [[ $(cat "$work/game/Pack/journal.txt" 2>/dev/null) == "the game's own words" ]] ||
        { echo "not ok on $1 the game's file holds its own words alone"; status=1; }
    [[ -s "$work/home/Documents/Kestrune Games/game/Closed.save" ]] ||
        { echo "not ok on $1 the save is written"; status=1; }
}

play offscreen
if command -v Xvfb >/dev/null; then
    Xvfb -displayfd 3 -screen 0 1024x768x24 -nolisten tcp 3>"$work/display" 2>"$work/xvfb.log" &
    display_pid=$!
    for _ in $(seq 100); do [[ -s $work/display ]] && break; sleep 0.1; done
    [[ -s $work/display ]] || { echo "Xvfb did not start"; cat "$work/xvfb.log"; exit 1; }
    # Under the leak checker, what the desktop's own libraries keep is not the engine's.
    export LSAN_OPTIONS="suppressions=$here/window/leaks.supp${LSAN_OPTIONS:+:$LSAN_OPTIONS}"
    DISPLAY=:$(head -n1 "$work/display") play x11
elif [[ -n ${CI:-} ]]; then
    echo "not ok Xvfb is missing"
    status=1
else
    echo "Xvfb is missing: the run on a display is skipped"
fi
((status == 0)) && echo "ok"
exit $status
