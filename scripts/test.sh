#!/usr/bin/env bash
# test.sh [PRESET...]: builds and runs every test, by default both optimised and under the sanitizers.
source "$(dirname "$0")/common.sh"
cd "$root"

(($#)) || set -- release sanitize

install_missing_packages
scripts/check.sh
for preset in "$@"; do
    build "$preset"
    ctest --preset "$preset" --parallel "$jobs"
done
