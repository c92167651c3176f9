#!/usr/bin/env bash
# pack_unreadable.sh PACK: a folder of the source that the packer cannot open is named, the files that it
# can read are packed all the same, and the packer answers 1, as it does for a file that it cannot write. The
# folder lies deeper than the packer, held to a few open files, can hold folders open.
set -uo pipefail

pack=$1
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT

# Two such folders side by side: the one listed after the other that fails is read all the same.
for top in d e; do
    deep="$work/source/$top"
    for _ in $(seq 40); do deep="$deep/d"; done
    mkdir -p "$deep"
    echo "deep" >"$deep/deep.txt"
done
echo "-- boot" >"$work/source/_boot.lua"
echo "shallow" >"$work/source/d/shallow.txt"
echo "shallow" >"$work/source/e/shallow.txt"

status=0
fail() {
    echo "not ok $1"
    status=1
}
# The packer's words, and a file of the pack that holds what it could read.
for run in ":Pack/d/shallow.txt" "--archive:Pack/data.ksarch"; do
    words=${run%%:*} packed=${run#*:}
    rm -rf "$work/game"
    # shellcheck disable=SC2086
    output=$(ulimit -n 24 && "$pack" "$work/source" "$work/game" $words 2>&1)
    code=$?
    echo "$output" | tail -n 3
    ((code == 1)) || fail "the packer ${words:-without words} answers $code"
    grep -q "^kestrune-pack: cannot read $work/source/d/d" <<<"$output" ||
        fail "the packer ${words:-without words} names the folder"
    [[ -s $work/game/$packed ]] || fail "the packer ${words:-without words} writes $packed"
    [[ -n $words || -s $work/game/Pack/e/shallow.txt ]] || fail "the packer writes Pack/e/shallow.txt"
done
# A file that cannot be written into the pack, here where a folder of its name stands, is named too.
rm -rf "$work/game" && mkdir -p "$work/game/Pack/_boot.lenc"
output=$("$pack" "$work/source" "$work/game" 2>&1)
code=$?
((code == 1)) || fail "the packer answers $code for a file that it cannot write"
grep -q "^kestrune-pack: cannot pack $work/source/_boot.lua" <<<"$output" || fail "the packer names the file"
exit $status
