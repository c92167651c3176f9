#!/usr/bin/env bash
# bench.sh [FILTER]: runs each benchmark pair and prints the engine's time as a ratio of its baseline's. Each
# pair runs in a process of its own, so that no pair sees what another left behind, and its two sides take
# turns, so that both see the same load. Each turn gives a ratio: the script prints their median and their
# lowest and highest. BENCH_REPETITIONS sets the number of turns (7).
source "$(dirname "$0")/common.sh"

install_missing_packages
build release kestrune-bench >&2

bench=$root/build/release/bin/kestrune-bench
repetitions=${BENCH_REPETITIONS:-7}
results=$(mktemp -d)
trap 'rm -rf "$results"' EXIT
mapfile -t pairs < <("$bench" --benchmark_list_tests --benchmark_filter="${1:-.}" 2>/dev/null | cut -d/ -f1 | uniq)
for pair in "${pairs[@]}"; do
    "$bench" --benchmark_filter="^$pair/" --benchmark_format=json --benchmark_repetitions="$repetitions" \
        --benchmark_enable_random_interleaving 2>/dev/null >"$results/$pair.json" || echo "$pair failed" >&2
done

python3 - "$results"/*.json <<'PY'
import json
import statistics
import sys

print(f"{'measure':<24} {'engine (us)':>12} {'baseline (us)':>14} {'ratio':>7} {'lowest':>7} {'highest':>8}")
to_us = {"ns": 1e-3, "us": 1.0, "ms": 1e3, "s": 1e6}
for path in sys.argv[1:]:
    try:
        with open(path) as file:
            runs = json.load(file)["benchmarks"]
    except (OSError, ValueError, KeyError):
        continue
    # The times of each side, by turn.
    times = {}
    for run in runs:
        if run.get("run_type") != "iteration":
            continue
        side = run["run_name"].split("/")[1]
        times.setdefault(side, {})[run.get("repetition_index", 0)] = run["real_time"] * to_us[run["time_unit"]]
    engine, baseline = times.get("engine", {}), times.get("baseline", {})
    turns = sorted(engine.keys() & baseline.keys())
    if not turns:
        continue
    ratios = [engine[turn] / baseline[turn] for turn in turns]
    name = runs[0]["run_name"].split("/")[0]
    print(f"{name:<24} {statistics.median(engine.values()):>12.1f} {statistics.median(baseline.values()):>14.1f} "
          f"{statistics.median(ratios):>7.2f} {min(ratios):>7.2f} {max(ratios):>8.2f}")
PY
