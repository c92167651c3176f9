#!/usr/bin/env bash
# bench.sh [FILTER]: runs each benchmark pair and prints the engine's time as a ratio of its baseline's. Each
# pair runs in a process of its own, so that no pair sees what another left behind.
source "$(dirname "$0")/common.sh"

install_missing_packages
build release kestrune-bench >&2

bench=$root/build/release/bin/kestrune-bench
results=$(mktemp -d)
trap 'rm -rf "$results"' EXIT
mapfile -t pairs < <("$bench" --benchmark_list_tests --benchmark_filter="${1:-.}" 2>/dev/null | cut -d/ -f1 | uniq)
for pair in "${pairs[@]}"; do
    "$bench" --benchmark_filter="^$pair/" --benchmark_format=json --benchmark_repetitions=3 --benchmark_enable_random_interleaving 2>/dev/null >"$results/$pair.json" ||
        echo "$pair failed" >&2
done

python3 - "$results"/*.json <<'PY'
import json
import sys

print(f"{'measure':<24} {'engine (us)':>14} {'baseline (us)':>14} {'ratio':>7}")
for path in sys.argv[1:]:
    try:
        with open(path) as file:
            runs = json.load(file)["benchmarks"]
    except (OSError, ValueError, KeyError):
        continue
    to_us = {"ns": 1e-3, "us": 1.0, "ms": 1e3, "s": 1e6}
    medians = {run["run_name"].split("/")[1]: run["real_time"] * to_us[run["time_unit"]]
               for run in runs if run.get("aggregate_name") == "median"}
    if "engine" in medians and "baseline" in medians:
        name = runs[0]["run_name"].split("/")[0]
        engine, baseline = medians["engine"], medians["baseline"]
        print(f"{name:<24} {engine:>14.1f} {baseline:>14.1f} {engine / baseline:>7.2f}")
PY
