#!/usr/bin/env bash
# run.sh [DIR] [words]: builds, and plays the game whose "Pack" folder is in DIR, passing the words to its
# command line. Without a display it plays with no window on screen.
source "$(dirname "$0")/common.sh"

install_missing_packages
build release kestrune kestrune-pack >&2

game=${1:-}
[[ $# -gt 0 ]] && shift
if [[ -z $game ]]; then
    echo "Give the folder of a game: one whose Pack folder kestrune-pack made." >&2
    exit 2
fi
[[ -n ${DISPLAY:-}${WAYLAND_DISPLAY:-} ]] || export SDL_VIDEODRIVER=offscreen SDL_AUDIODRIVER=dummy
cd "$game"
exec "$root/build/release/bin/kestrune" "$@"
