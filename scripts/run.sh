#!/usr/bin/env bash
# run.sh [DIR] [words]: builds, and plays the game whose "Pack" folder is in DIR, passing the words to its
# command line. Without a folder it plays the sample game; without a display too, it plays the sample's tour on
# a virtual display, through real input, and says where its screenshots are. Without a display a game plays
# with no window on screen.
source "$(dirname "$0")/common.sh"

install_missing_packages
build release kestrune kestrune-pack sample >&2

game=${1:-}
[[ $# -gt 0 ]] && shift
display=${DISPLAY:-}${WAYLAND_DISPLAY:-}
[[ -n $display ]] || export SDL_VIDEODRIVER=offscreen SDL_AUDIODRIVER=dummy
if [[ -z $game ]]; then
    game=$root/build/release/sample/KestruneSample
    if [[ -z $display ]]; then
        pictures=$root/build/release/sample/tour
        rm -rf "$pictures" && mkdir -p "$pictures"
        # The tour plays in a home of its own, which folders named apart from it would leave.
        env -u XDG_CONFIG_HOME -u XDG_DOCUMENTS_DIR "$root/tests/e2e/sample_tour.sh" \
            "$root/build/release/bin/kestrune" "$game" "$pictures" || exit
        echo "The tour's screenshots:" "$pictures"/*.png
        exit 0
    fi
fi
cd "$game"
exec "$root/build/release/bin/kestrune" "$@"
