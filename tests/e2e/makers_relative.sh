#!/usr/bin/env bash
# makers_relative.sh SAMPLE PACK FONT: the makers' tools take folders given from the working folder as they
# take absolute ones: the sample maker writes its data there, and the packer makes a game of them.
set -uo pipefail

sample=$1 pack=$2 font=$3
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
cd "$work" || exit

status=0
fail() {
    echo "not ok $1"
    status=1
}
"$sample" source "$font" 2>/dev/null || fail "the sample maker answers $? for a relative folder"
[[ -s source/boards.d3dtx ]] || fail "the sample maker writes its data into the relative folder"
"$pack" source game --archive || fail "the packer answers $? for relative folders"
[[ -s game/Pack/data.ksarch ]] || fail "the packer writes the archive into the relative folder"
exit $status
