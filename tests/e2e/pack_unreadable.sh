#!/usr/bin/env bash
# pack_unreadable.sh PACK: a folder of the source that the packer cannot open is named, the files that it
# can read are packed all the same, and the packer answers 1. The folder lies deeper than the packer, held
# to a few open files, can hold folders open.
set -uo pipefail

pack=$1
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT

deep="$work/source"
for _ in $(seq 40); do deep="$deep/d"; done
mkdir -p "$deep"
echo "deep" >"$deep/deep.txt"
echo "-- boot" >"$work/source/_boot.lua"
echo "shallow" >"$work/source/d/shallow.txt"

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
done
exit $status
