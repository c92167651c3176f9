# Sourced by the scripts that play a game in a real window: a work folder that goes when the script ends, with
# the game and the virtual X display it started, and that display made the current one. Skips the script where
# the display tools are missing, and fails it there when CI runs, since the scripts have installed both.
# Sets `here` to the end-to-end folder and `work` to the work folder; a script keeps its game in `game_pid`, what
# the game writes in $work/output and the game's window in `window`.

here=$(cd "$(dirname "${BASH_SOURCE[1]}")" && pwd)
if ! command -v Xvfb >/dev/null || ! command -v xdotool >/dev/null; then
    echo "Xvfb or xdotool is missing"
    [[ -n ${CI:-} ]] && exit 1
    exit 77
fi
work=$(mktemp -d)
cleanup() {
    [[ -n ${game_pid:-} ]] && kill "$game_pid" 2>/dev/null
    [[ -n ${display_pid:-} ]] && kill "$display_pid" 2>/dev/null
    rm -rf "$work"
}
trap cleanup EXIT
mkdir -p "$work/source" "$work/home"

# The server picks a free display and writes its number.
Xvfb -displayfd 3 -screen 0 1024x768x24 -nolisten tcp 3>"$work/display" 2>"$work/xvfb.log" &
display_pid=$!
for _ in $(seq 100); do [[ -s $work/display ]] && break; sleep 0.1; done
[[ -s $work/display ]] || { echo "Xvfb did not start"; cat "$work/xvfb.log"; exit 1; }
export DISPLAY=:$(head -n1 "$work/display")

# Under the leak checker, what the desktop's own libraries keep is not the engine's.
export LSAN_OPTIONS="suppressions=$here/window/leaks.supp${LSAN_OPTIONS:+:$LSAN_OPTIONS}"

# Waits for the script's line "display: WHAT".
wait_for() {
    for _ in $(seq 300); do
        grep -q "^display: $1\$" "$work/output" && return 0
        kill -0 "$game_pid" 2>/dev/null || break
        sleep 0.1
    done
    echo "the game never said \"display: $1\""
    cat "$work/output"
    exit 1
}
# Writes the id of the first shown window whose name matches NAME (the game's by default) once the X server
# shows it, within twenty seconds. A search walks every window and fails when one goes while it looks, as
# windows do while a game starts or ends, so it is asked again.
find_window() {
    local found
    for _ in $(seq 200); do
        found=$(xdotool search --onlyvisible --name "${1:-Kestrune}" 2>/dev/null | head -n1)
        [[ -n $found ]] && { echo "$found"; return 0; }
        sleep 0.1
    done
    return 1
}
# The window's geometry as the X server has it: width, height, left, top.
geometry() {
    xwininfo -id "$window" | awk '/Absolute upper-left X/ {x = $NF} /Absolute upper-left Y/ {y = $NF}
        /Width:/ {w = $NF} /Height:/ {h = $NF} END {print w "x" h "+" x "+" y}'
}
