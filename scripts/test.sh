#!/usr/bin/env bash
# test.sh [PRESET...]: builds and runs every test, by default optimised, under the sanitizers, and the fuzz
# targets (built with clang) over their corpora. With KESTRUNE_DROP_BUILDS set, each build is removed once its
# tests have passed, for a disk that holds one build at a time.
source "$(dirname "$0")/common.sh"
cd "$root"

(($#)) || set -- release sanitize fuzz

install_missing_packages
scripts/check.sh
for preset in "$@"; do
    build "$preset"
    ctest --preset "$preset" --parallel "$jobs"
    [[ -z ${KESTRUNE_DROP_BUILDS:-} ]] || rm -rf "build/$preset"
done
