#!/usr/bin/env bash
# run_fuzz.sh PROGRAM CORPUS SECONDS: runs a fuzz target over its corpus, then fuzzes for that many seconds.
# What it finds goes to a fresh folder beside the program, never into the corpus.
set -euo pipefail
program=$1 corpus=$2 seconds=$3
work=$(dirname "$program")/$(basename "$program").work
rm -rf "$work"
mkdir -p "$work/found"
cd "$work"
exec "$program" -max_total_time="$seconds" -timeout=25 -rss_limit_mb=3000 -print_final_stats=1 \
    -artifact_prefix="$work/" "$work/found" "$corpus"
