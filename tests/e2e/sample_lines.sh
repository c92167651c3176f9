#!/usr/bin/env bash
# sample_lines.sh ENGINE PACK SAMPLE_SOURCE: plays the sample's inn with no display, and passes when its
# greeting shows in both languages, the language preference chooses the database, a click on a thing sounds,
# in a window of 4:3 the panel under the conversation's choices ends inside the picture on both sides, so that
# no word of them is cut off at its edges, and the traveller at the edges of either room's floor stays whole in
# the picture.
set -uo pipefail

engine=$1 pack=$2 sample=$3
here=$(cd "$(dirname "$0")" && pwd)
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT

source "$here/support/sample_game.sh"
make_sample_game "$here/sample_lines/sample_lines.lua" "$here/sample_lines/sample_narrow.lua" \
    "$here/sample_lines/sample_corners.lua" || exit 1
for script in sample_lines.lua sample_narrow.lua sample_corners.lua; do
    (cd "$work/game" && HOME="$work/home" SDL_VIDEODRIVER=offscreen SDL_AUDIODRIVER=dummy timeout 60 "$engine" \
        LoadScript "$script") >"$work/output" 2>&1
    code=$?
    cat "$work/output"
    ((code == 0)) && ! grep -q '^not ok' "$work/output" && grep -q '^e2e: done' "$work/output" || exit 1
done
# The label's rows are those where the middle of the picture is mostly the panel's dark grey; at both ends of
# them the floor shows, which is brown, as the bars are black.
python3 - "$work/game/Pack/narrow.bmp" <<'PYTHON'
import struct, sys
data = open(sys.argv[1], "rb").read()
offset, = struct.unpack_from("<I", data, 10)
width, height, _, bits = struct.unpack_from("<iiHH", data, 18)
size, height = bits // 8, abs(height)
pitch = (width * size + 3) // 4 * 4
def panel(x, y):
    b, g, r = data[offset + y * pitch + x * size : offset + y * pitch + x * size + 3]
    return 20 < r < 90 and abs(r - b) < 20
rows = [y for y in range(height)
        if sum(panel(x, y) for x in range(width // 3, 2 * width // 3)) > width // 6]
cut = [y for y in rows if any(panel(x, y) for x in (0, 1, width - 2, width - 1))]
print(f"{'ok' if rows and not cut else 'not ok'} the choices end inside the picture "
      f"({width}x{height}, {len(rows)} rows of the panel, {len(cut)} reach an edge)")
sys.exit(0 if rows and not cut and width == 600 else 1)
PYTHON
