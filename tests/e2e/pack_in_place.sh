#!/usr/bin/env bash
# pack_in_place.sh PACK: a game made inside its own source, packed again and again, holds the source and
# never the pack of the run before: the same files, and the same archive. Scripts are enciphered whatever the
# case of their extension, and a default file that the source brings is the source's.
set -uo pipefail

pack=$1
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT

mkdir -p "$work/source/d"
echo "-- boot" >"$work/source/_boot.lua"
echo "text" >"$work/source/d/text.txt"
echo "-- menu" >"$work/source/d/Menu.LUA"
mkdir -p "$work/source/Properties/Preferences"
echo "own" >"$work/source/Properties/Preferences/prefs_gamewindow.prop"

status=0
fail() {
    echo "not ok $1"
    status=1
}
for run in 1 2; do
    "$pack" "$work/source" "$work/source" || fail "the copying packer answers $? in run $run"
    "$pack" "$work/source" "$work/source/." --archive || fail "the archiving packer answers $? in run $run"
    cp "$work/source/Pack/data.ksarch" "$work/archive.$run"
done
[[ -s $work/source/Pack/d/text.txt && -s $work/source/Pack/_boot.lenc ]] || fail "the source's files are copied"
[[ -s $work/source/Pack/d/Menu.lenc && ! -e $work/source/Pack/d/Menu.LUA ]] || fail "a script is enciphered"
[[ $(cat "$work/source/Pack/Properties/Preferences/prefs_gamewindow.prop") == own ]] ||
    fail "the source's own preferences stand in place of the default ones"
[[ ! -e $work/source/Pack/Pack ]] || fail "the pack of the run before is copied into the pack"
cmp -s "$work/archive.1" "$work/archive.2" || fail "the archive of the second run differs from the first"
exit $status
