#!/usr/bin/env bash
# check.sh [--fix]: checks the formatting, that includes respect the layers and that the reference of the script
# functions is up to date; --fix mends the formatting and writes the reference.
source "$(dirname "$0")/common.sh"
cd "$root"

format=(--dry-run --Werror)
[[ ${1:-} == --fix ]] && format=(-i)
find src tests bench tools \( -name '*.h' -o -name '*.cpp' \) -print0 |
    xargs -0 -n 32 -P "$jobs" "$(command -v clang-format-14 || echo clang-format)" "${format[@]}"

status=0
complain() {
    [[ -z $2 ]] || { printf '%s\n%s\n' "$1" "$2" >&2 && status=1; }
}

allowed=
for layer in $(sed -nE 's/^kestrune_layer\((\w+).*/\1/p' src/CMakeLists.txt); do
    allowed+=${allowed:+|}$layer
    complain "The layer $layer includes a higher one:" \
        "$(grep -rnE '#include "\w+/' "src/$layer" | grep -vE "#include \"($allowed)/" || true)"
done

system='SDL|epoxy/|GL/|EGL/|X11/|sys/|unistd|fcntl|dirent|dlfcn|pthread|filesystem|sndfile|vorbis/|speex/|libav|libsw|curl/|gtk/'
system+='|zlib|libdeflate|unzip|minizip/|squish|meshoptimizer'
complain "Only the platform layer may include these:" \
    "$(grep -rnE "#include <($system)" src --exclude-dir=platform || true)"

if [[ ${1:-} == --fix ]]; then
    python3 scripts/script_functions.py
else
    python3 scripts/script_functions.py --check || status=1
fi

exit $status
