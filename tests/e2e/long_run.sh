#!/usr/bin/env bash
# long_run.sh ENGINE PACK SAMPLE_SOURCE ROUNDS RESTARTS [SANITIZED]: plays the sample's room round after round in
# one process (long_run/long_run.lua), and watches the process from outside: its resident size and its open
# files, against the round that the script last announced. It passes when the script finished and the late
# rounds hold no more open files than the early ones and, unless SANITIZED (whose allocator keeps freed memory
# on purpose), a resident size within a small margin of theirs. A leak at exit fails it under the leak checker.
# LONG_RUN_ROUNDS and LONG_RUN_RESTARTS override the counts; LONG_RUN_TABLE names a file for the samples.
set -uo pipefail

engine=$1 pack=$2 sample=$3
rounds=${LONG_RUN_ROUNDS:-$4} restarts=${LONG_RUN_RESTARTS:-$5} sanitized=${6:-}
here=$(cd "$(dirname "$0")" && pwd)
work=$(mktemp -d)
game_pid=
cleanup() {
    [[ -n $game_pid ]] && kill "$game_pid" 2>/dev/null
    rm -rf "$work"
}
trap cleanup EXIT

echo "LongRunRounds = $rounds LongRunRestarts = $restarts" >"$work/long_run_counts.lua"
source "$here/support/sample_game.sh"
source "$here/leak_checker.sh"
make_sample_game "$here/long_run/long_run.lua" "$work/long_run_counts.lua" || exit 1

# A minute for each ten rounds is far more than a run needs, even under the sanitizers.
(cd "$work/game" && HOME="$work/home" SDL_VIDEODRIVER=offscreen SDL_AUDIODRIVER=dummy \
    exec timeout $((60 + rounds * 6)) "$engine" LoadScript long_run.lua) >"$work/output" 2>&1 &
game_pid=$!

# One sample a tenth of a second: the round, the resident size in kB and the count of open files. The engine
# runs under `timeout`, so the process to watch is its child.
: >"$work/samples"
while kill -0 "$game_pid" 2>/dev/null; do
    pid=$(pgrep -P "$game_pid" | head -n1)
    round=$(grep -a '^round ' "$work/output" | tail -n1 | cut -d' ' -f2)
    if [[ -n $pid && -n $round ]]; then
        rss=$(awk '/^VmRSS:/ { print $2 }' "/proc/$pid/status" 2>/dev/null)
        fds=$(find "/proc/$pid/fd" -mindepth 1 -maxdepth 1 2>/dev/null | wc -l)
        [[ -n $rss ]] && ((fds > 0)) && echo "$round $rss $fds" >>"$work/samples"
    fi
    sleep 0.1
done
wait "$game_pid"
code=$?
game_pid=

grep -aE '^(not ok|e2e)' "$work/output"
status=0
if ((code != 0)) && leak_checker_crashed "$work/output"; then
    echo "the leak checker could not run at the engine's exit"
    code=0
fi
if ((code != 0)); then
    cat "$work/output"
    echo "exit code $code"
    status=1
fi
grep -aq '^not ok' "$work/output" && status=1
grep -aq '^e2e: done' "$work/output" || { echo "the script did not finish"; status=1; }
[[ -n ${LONG_RUN_TABLE:-} ]] && cp "$work/samples" "$LONG_RUN_TABLE"

# The early rounds are those after the first tenth, which fills the caches, up to the third tenth; the late
# rounds are the last fifth. Each side is summed up by its largest resident size and by its fewest open files, since a file
# that a save holds for a moment is no leak, while a leaked one raises the floor.
awk -v rounds="$rounds" -v sanitized="$sanitized" '
    $1 > rounds * 0.1 && $1 <= rounds * 0.3 { early++; if ($2 > earlyRss) earlyRss = $2; if (!earlyFds || $3 < earlyFds) earlyFds = $3 }
    $1 > rounds * 0.8 { late++; if ($2 > lateRss) lateRss = $2; if (!lateFds || $3 < lateFds) lateFds = $3 }
    END {
        if (!early || !late) { print "too few samples to compare the rounds"; exit 1 }
        printf "early rounds: %d kB resident, %d open files\n", earlyRss, earlyFds
        printf "late rounds: %d kB resident, %d open files\n", lateRss, lateFds
        failed = 0
        if (lateFds > earlyFds) { print "not level: the late rounds hold more open files"; failed = 1 }
        # A margin for the allocator and the driver'"'"'s pages: 4 MB and a twentieth.
        if (!sanitized && lateRss > earlyRss * 1.05 + 4096) { print "not level: the late rounds grew"; failed = 1 }
        exit failed
    }' "$work/samples" || status=1
exit $status
