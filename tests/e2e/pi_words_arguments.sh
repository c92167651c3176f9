#!/usr/bin/env bash
# pi_words_arguments.sh PI_WORDS: the maker of the cipher's table of words takes a count and a file, and
# refuses any other call without writing a file.
set -uo pipefail

words=$1
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
cd "$work" || exit 1

status=0
fail() {
    echo "not ok $1"
    status=1
}
"$words" 2 table extra 2>/dev/null && fail "a third word is taken"
"$words" 2 2>/dev/null && fail "a count alone is taken"
"$words" 2>/dev/null && fail "a call without words is taken"
[[ -z $(ls -A) ]] || fail "a refused call writes $(ls -A)"
# The first words of the fraction of pi.
"$words" 2 table || fail "a count and a file are refused"
[[ $(cat table) == $'0x243f6a88,\n0x85a308d3,' ]] || fail "the words are $(cat table)"
exit $status
