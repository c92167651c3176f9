#!/usr/bin/env bash
# window_display.sh ENGINE PACK SAMPLE_SOURCE: plays the sample's inn on a virtual X display of 1024 x 768
# under a window manager, as a player meets the window: preferences that ask for the full screen, Alt and
# Enter out of it and back, another window taking the focus, the window minimised and brought back, and a
# window that the game widens. It passes when the X server shows the window at the size and in the state that
# each step asks for, a new size keeps the window in its place, the sound that the engine plays falls silent
# while the game is away, the game stays while minimised, the widened picture shows an agent at its edge, and a
# game whose display goes away ends, and keeps its preferences as one does whose display refuses a request, in
# the full screen and in a window, without a crash.
# Skipped where the display tools are missing.
set -uo pipefail

engine=$1 pack=$2 sample=$3
source "$(dirname "$0")/window/display.sh"
if ! command -v openbox >/dev/null || ! command -v xwininfo >/dev/null; then
    echo "openbox or xwininfo is missing"
    [[ -n ${CI:-} ]] && exit 1
    exit 77
fi
source "$here/support/sample_game.sh"
make_sample_game "$here"/window_display/{window_display,preferences_kept,windowed}.lua || exit 1

openbox --sm-disable >"$work/openbox.log" 2>&1 &
wm_pid=$!
trap 'kill "$wm_pid" 2>/dev/null; cleanup' EXIT
sleep 1

# The sound goes to a file, written at the pace of playing.
audio=$work/audio.raw
(cd "$work/game" && HOME="$work/home" SDL_VIDEODRIVER=x11 SDL_AUDIODRIVER=disk SDL_DISKAUDIOFILE="$audio" \
    exec timeout 120 "$engine" LoadScript window_display.lua) >"$work/output" 2>&1 &
game_pid=$!

failed=0
fail() {
    echo "not ok $1"
    failed=1
}
# The window's state as the X server has it.
state() {
    xprop -id "$window" _NET_WM_STATE
}
expect_window() {
    local what=$1 size=$2 full=$3 seen
    seen=$(geometry)
    if [[ $full == yes ]]; then
        [[ $seen == "$size+0+0" ]] && state | grep -q _NET_WM_STATE_FULLSCREEN && echo "ok $what ($seen)" ||
            fail "$what ($seen, $(state))"
    else
        [[ $seen == "$size"+* ]] && ! state | grep -q _NET_WM_STATE_FULLSCREEN && echo "ok $what ($seen)" ||
            fail "$what ($seen, $(state))"
    fi
}

wait_for fullscreen
window=$(find_window)
[[ -n $window ]] || { echo "no game window"; cat "$work/output"; exit 1; }
sleep 0.5
expect_window "the full screen covers the display" 1024x768 yes
xdotool windowactivate --sync "$window" key alt+Return

wait_for windowed
sleep 0.5
expect_window "the window is back at its size" 800x450 no
# Where the window stands; a new size keeps it there.
place=$(geometry | sed 's/^[0-9]*x[0-9]*//')
expect_place() {
    local seen
    seen=$(geometry | sed 's/^[0-9]*x[0-9]*//')
    [[ $seen == "$place" ]] && echo "ok $1 ($seen)" || fail "$1 ($seen, not $place)"
}

# Another window takes the focus: the game's sound falls silent until it has the focus again.
sleep 1
before=$(stat -c %s "$audio")
xmessage -name other "another program" &
other_pid=$!
other=$(find_window "^other\$")
xdotool windowactivate "$other"
sleep 2
away=$(stat -c %s "$audio")
xdotool windowactivate "$window"
sleep 2
back=$(stat -c %s "$audio")
kill "$other_pid"
python3 - "$audio" "$before" "$away" "$back" <<'PYTHON' || failed=1
import sys
data = open(sys.argv[1], "rb").read()
before, away, back = (int(v) for v in sys.argv[2:])
def loud(start, end):
    # The middle of the stretch, clear of the time that a buffer takes to change.
    span = end - start
    part = data[start + span // 4 : end - span // 4]
    return sum(1 for b in part if b) / max(len(part), 1)
print("ok the sound plays before" if loud(0, before) > 0.1 else "not ok the sound plays before")
print("ok it is silent while another window has the focus" if loud(before, away) == 0
      else "not ok it is silent while another window has the focus")
print("ok it plays again with the focus" if loud(away, back) > 0.1 else "not ok it plays again with the focus")
PYTHON

# Minimised, the window leaves the screen, which the window manager does by unmapping it; the game stays and
# comes back as it was.
xdotool windowminimize --sync "$window"
sleep 2
kill -0 "$game_pid" 2>/dev/null && echo "ok the game stays while its window is minimised" ||
    fail "the game stays while its window is minimised"
xdotool windowactivate --sync "$window"
sleep 0.5
expect_window "the window comes back at its size" 800x450 no
xdotool windowactivate --sync "$window" key alt+Return

wait_for "fullscreen again"
sleep 0.5
expect_window "Alt and Enter give the full screen again" 1024x768 yes
xdotool windowactivate --sync "$window" key alt+Return

wait_for narrow
sleep 0.5
expect_window "the game asked for a narrow window" 600x450 no
expect_place "the narrow window stands where the window stood"

wait_for letterbox
expect_window "and then for a wider one" 800x600 no
expect_place "and so does the wider one"
wait "$game_pid"
code=$?
game_pid=
grep -aE '^(ok|not ok|e2e)' "$work/output"
# The ball at the right edge of the widened picture is drawn: hiding it changes that part of the picture.
python3 - "$work/game/Pack/edge.bmp" "$work/game/Pack/edge_hidden.bmp" <<'PYTHON' || failed=1
import struct, sys
def pixels(path):
    data = open(path, "rb").read()
    offset, = struct.unpack_from("<I", data, 10)
    width, height, _, bits = struct.unpack_from("<iiHH", data, 18)
    return data[offset:], width, abs(height), bits // 8
shown, width, height, size = pixels(sys.argv[1])
hidden = pixels(sys.argv[2])[0]
pitch = (width * size + 3) // 4 * 4
changed = sum(1 for y in range(height) for x in range(width * 4 // 5, width)
              if shown[y * pitch + x * size : y * pitch + x * size + 3]
              != hidden[y * pitch + x * size : y * pitch + x * size + 3])
print(f"{'ok' if changed > 50 else 'not ok'} the ball at the edge is drawn ({width}x{height}, {changed} pixels)")
sys.exit(0 if changed > 50 and width == 800 else 1)
PYTHON
grep -q '^not ok' "$work/output" && failed=1
grep -q '^e2e: done' "$work/output" || { echo "the script did not finish"; failed=1; }
((code == 0)) || { echo "exit code $code"; failed=1; }
((failed == 0)) || cat "$work/output"
[[ -n ${DISPLAY_PICTURES:-} ]] && cp "$work"/game/Pack/edge*.bmp "$work/output" "$DISPLAY_PICTURES"/ 2>/dev/null

# Plays the game in the full screen again, with preferences that ask for a window.
play_full_screen() {
    (cd "$work/game" && HOME="$work/home" SDL_VIDEODRIVER=offscreen SDL_AUDIODRIVER=dummy \
        timeout 60 "$engine" LoadScript windowed.lua >/dev/null 2>&1)
    : >"$work/output"
    (cd "$work/game" && HOME="$work/home" SDL_VIDEODRIVER=x11 SDL_AUDIODRIVER=dummy \
        exec timeout 60 "$engine" LoadScript window_display.lua) >"$work/output" 2>&1 &
    game_pid=$!
    wait_for fullscreen
}
# Whether the game has ended within ten seconds as the X library ends it, with the status 1, and not with a
# crash of the engine's state torn down in the middle of the frame; a game that still runs is ended.
game_ends() {
    for _ in $(seq 100); do kill -0 "$game_pid" 2>/dev/null || break; sleep 0.1; done
    if kill -0 "$game_pid" 2>/dev/null; then
        # A game that hangs on its display takes no signal but this one.
        pkill -KILL -P "$game_pid"
        kill -KILL "$game_pid"
        game_pid=
        return 1
    fi
    wait "$game_pid"
    local code=$?
    game_pid=
    ((code == 1)) || { echo "the game ended with $code"; return 1; }
}
# The game asked for the full screen, and its preferences keep that and count its end as a shutdown.
expect_preferences_kept() {
    local kept
    kept=$(cd "$work/game" && HOME="$work/home" SDL_VIDEODRIVER=offscreen SDL_AUDIODRIVER=dummy \
        timeout 60 "$engine" LoadScript preferences_kept.lua 2>&1)
    if grep -qx 'windowed: false' <<<"$kept" && grep -qx 'counted: true' <<<"$kept"; then
        echo "ok $1"
    else
        echo "not ok $1"
        echo "$kept"
        failed=1
    fi
}

# Another program destroys the game's window, so that the server refuses the game's next request on it, after
# which the X library ends the game. SDL's handler there, which gives the display its mode back, can wait for
# ever on the connection, and the game then ends a few seconds later; the preferences were written first.
# The process's mapped kilobytes once they have stayed the same for a second, or after half a minute.
settled_size() {
    local size last=0
    for _ in $(seq 30); do
        size=$(awk '/^VmSize/ {print $2}' "/proc/$1/status")
        ((size == last)) && break
        last=$size
        sleep 1
    done
    echo "$size"
}
destroy_window() {
    python3 - "$window" <<'PYTHON'
import ctypes, sys
x11 = ctypes.CDLL("libX11.so.6")
x11.XOpenDisplay.restype = ctypes.c_void_p
display = ctypes.c_void_p(x11.XOpenDisplay(None))
x11.XDestroyWindow(display, ctypes.c_ulong(int(sys.argv[1])))
x11.XCloseDisplay(display)
PYTHON
}
play_full_screen
window=$(find_window) || { echo "no game window"; cat "$work/output"; exit 1; }
destroy_window
if game_ends; then
    echo "ok the game ends after a request that the display refuses"
else
    echo "not ok the game ends after a request that the display refuses"
    failed=1
fi
expect_preferences_kept "the preferences outlive a request that the display refuses"
# The same in a game that opened a window, where SDL's handler has no mode to give back and returns at once, and
# the X library ends the game from inside the frame's call to the display; once more with no room left for
# another thread.
for room in any none; do
    (cd "$work/game" && HOME="$work/home" SDL_VIDEODRIVER=offscreen SDL_AUDIODRIVER=dummy \
        timeout 60 "$engine" LoadScript windowed.lua >/dev/null 2>&1)
    (cd "$work/game" && HOME="$work/home" SDL_VIDEODRIVER=x11 SDL_AUDIODRIVER=dummy exec timeout 60 "$engine") \
        >"$work/output" 2>&1 &
    game_pid=$!
    window=$(find_window) || { echo "no game window"; cat "$work/output"; exit 1; }
    sleep 1
    if [[ $room == none ]]; then
        # Some megabytes above what the game maps once its room has loaded, less than a thread's stack: on a
        # busy machine the room may still be loading a second after the window shows.
        engine_pid=$(xdotool getwindowpid "$window")
        mapped=$(settled_size "$engine_pid")
        prlimit --pid "$engine_pid" --as=$(((mapped + 4096) * 1024))
    fi
    destroy_window
    if game_ends; then
        echo "ok the game in a window ends after a request that the display refuses, with room for $room"
    else
        echo "not ok the game in a window ends after a request that the display refuses, with room for $room"
        failed=1
    fi
done

# The display goes away under a game in the full screen: the game ends.
play_full_screen
kill "$display_pid"
display_pid=
if game_ends; then
    echo "ok the game ends with its display"
else
    echo "not ok the game ends with its display"
    failed=1
fi
expect_preferences_kept "the preferences outlive the display"
exit $failed
