#!/usr/bin/env bash
# bench.sh [FILTER]: runs each benchmark pair and prints the engine's time as a ratio of its baseline's.
source "$(dirname "$0")/common.sh"

install_missing_packages
build release kestrune-bench >&2

"$root/build/release/bin/kestrune-bench" --benchmark_filter="${1:-.}" --benchmark_format=csv \
    --benchmark_time_unit=us --benchmark_repetitions=3 --benchmark_enable_random_interleaving 2>/dev/null |
    tr -d '"' | sort | awk -F, '
        $1 ~ /\/engine.*_median$/   { split($1, name, "/"); engine[name[1]] = $3; order[++count] = name[1] }
        $1 ~ /\/baseline.*_median$/ { split($1, name, "/"); baseline[name[1]] = $3 }
        END {
            printf "%-24s %14s %14s %7s\n", "measure", "engine (us)", "baseline (us)", "ratio"
            for (i = 1; i <= count; i++) {
                m = order[i]
                printf "%-24s %14.1f %14.1f %7.2f\n", m, engine[m], baseline[m], engine[m] / baseline[m]
            }
        }'
