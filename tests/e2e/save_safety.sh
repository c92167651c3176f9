#!/usr/bin/env bash
# save_safety.sh ENGINE PACK: the slot of a save game holds the old game or the new one, whole, whatever
# happens to the engine while it saves. The real engine is killed at many moments of its saves, ended by the
# signals that end a program in order, and saves onto a full disk (a file size limit) and out of a read-only
# game folder; after each, a fresh engine loads the slot.
set -uo pipefail

engine=$1 pack=$2
here=$(cd "$(dirname "$0")" && pwd)
work=$(mktemp -d)
cleanup() {
    [[ -n ${game_pid:-} ]] && kill -9 "$game_pid" 2>/dev/null
    chmod -R u+w "$work" 2>/dev/null
    rm -rf "$work"
}
trap cleanup EXIT

mkdir -p "$work/source" "$work/home"
cp "$here/save_safety/boot.lua" "$work/source/_boot.lua"
"$pack" "$work/source" "$work/game" || exit 1
slot="$work/home/Documents/Kestrune Games/game/Slot.save"
size=2000000
status=0
cut=0
unfinished() { ls -A "$(dirname "$slot")" | grep -c '^\.kestrune-'; }
fail() {
    echo "not ok $1"
    status=1
}

# The engine with SAVE_MODE and the other words as its environment; its output lands in $work/output.
play() {
    (cd "$work/game" && env HOME="$work/home" SDL_VIDEODRIVER=offscreen SDL_AUDIODRIVER=dummy SAVE_SIZE=$size "$@" \
        timeout 60 "$engine") >"$work/output" 2>&1
}

# What generation a fresh engine finds in the slot; also checks that the whole filler came back.
restored() {
    play SAVE_MODE=check
    grep -q "^restored generation [0-9]* filler $size\$" "$work/output" || { tail -n 5 "$work/output"; return 1; }
    sed -nE 's/^restored generation ([0-9]+) .*/\1/p' "$work/output"
}

play SAVE_MODE=save SAVE_GENERATION=1
grep -q '^result Slot.save$' "$work/output" || fail "the first save answers its name"
[[ $(restored) == 1 ]] || fail "the first save loads"

# The picture follows the stream; the last eight bytes give its offset and the tag "EVAS".
if [[ $(tail -c 4 "$slot") == EVAS ]]; then
    offset=$(tail -c 8 "$slot" | head -c 4 | od -An -tu4 | tr -d ' ')
    [[ $(head -c 4 "$slot" | od -An -tx1 | tr -d ' ') == aadeaf64 ]] || fail "the save begins with a stream"
    [[ $(tail -c +$((offset + 1)) "$slot" | head -c 4 | od -An -tx1 | tr -d ' ') == aadeaf64 ]] ||
        fail "the picture is a stream at its offset"
else
    fail "the save with a cached picture ends with the tag"
fi

# Starts the engine saving again and again, in `game_pid`, and waits for its first save.
start_saving() {
    # Emptied here, since the engine's own redirection may come after the first look for its line.
    : >"$work/loop"
    (cd "$work/game" && exec env HOME="$work/home" SDL_VIDEODRIVER=offscreen SDL_AUDIODRIVER=dummy SAVE_SIZE=$size \
        SAVE_MODE=loop "$engine") >"$work/loop" 2>&1 &
    game_pid=$!
    # A whole line: the engine may be killed between the word and its number.
    for _ in $(seq 600); do grep -qE '^saved [0-9]+$' "$work/loop" && break; sleep 0.05; done
}

# Killed at any moment of its saves, the engine leaves a slot that loads, with a generation it saved. Each kill
# comes a little later after the first save of a run, so that they fall on different moments of the writes.
for delay in 0 0.01 0.03 0.05 0.08 0.11 0.15 0.2; do
    start_saving
    sleep "$delay"
    kill -9 "$game_pid"
    wait "$game_pid" 2>/dev/null
    game_pid=
    saved=$(sed -nE 's/^saved ([0-9]+)$/\1/p' "$work/loop" | tail -n 1)
    [[ -n $saved ]] || { fail "the engine saved before it was killed"; continue; }
    # Each unfinished file beside the slot is a save that the kill cut short.
    cut=$((cut + $(unfinished)))
    generation=$(restored) || { fail "the slot loads after a kill $delay s after a save"; continue; }
    (($(unfinished) == 0)) || fail "the next engine removes what a kill $delay s after a save left"
    # The generation that was being written when the kill came may or may not have made it.
    ((generation == saved || generation == saved + 1)) ||
        fail "after a kill $delay s after a save the slot holds $generation, saved $saved"
    last=$generation
    echo "ok killed $delay s after a save: saved $saved, the slot holds $generation"
done

echo "ok $cut kills came in the middle of a write"

# An interrupt, a terminate or a hang-up, which a terminal that went away sends, ends the engine in the middle of
# its saves as the closing of its window does: with 0, a slot that loads and no unfinished file, and the
# preferences kept as the game changed them after its last save.
for signal in INT TERM HUP; do
    start_saving
    kill -s "$signal" "$game_pid"
    for _ in $(seq 100); do kill -0 "$game_pid" 2>/dev/null || break; sleep 0.1; done
    kill -0 "$game_pid" 2>/dev/null && { fail "the engine ends at $signal"; kill -9 "$game_pid"; }
    wait "$game_pid"
    code=$?
    game_pid=
    ((code == 0)) || fail "the engine ends with 0 at $signal, not $code"
    generation=$(restored) || { fail "the slot loads after $signal"; continue; }
    grep -q "^played $generation\$" "$work/output" ||
        fail "the preferences changed after the last save are kept at $signal"
    (($(unfinished) == 0)) || fail "$signal leaves no unfinished file"
    last=$generation
done

# On a full disk, or past a limit on the size of files, the save answers nil and the slot keeps the last game;
# the signal that the limit sends ends no game.
cp "$slot" "$work/before.save"
ls -A "$(dirname "$slot")" >"$work/files_before"
(ulimit -f 1024 && play SAVE_MODE=save SAVE_GENERATION=2)
grep -q '^result nil$' "$work/output" || { tail -n 5 "$work/output"; fail "a save onto a full disk answers nil"; }
cmp -s "$slot" "$work/before.save" || fail "a save onto a full disk leaves the slot alone"
[[ $(restored) == "$last" ]] || fail "and the slot still loads"
ls -A "$(dirname "$slot")" | cmp -s - "$work/files_before" || fail "a failed save leaves no file behind"

# Out of a read-only game folder, a save works and writes nothing there.
chmod -R a-w "$work/game"
(cd "$work/game" && find . | sort) >"$work/game_before"
play SAVE_MODE=save SAVE_GENERATION=3
grep -q '^result Slot.save$' "$work/output" || fail "a save works when the game folder is read-only"
(cd "$work/game" && find . | sort) | cmp -s - "$work/game_before" || fail "and writes nothing into it"
[[ $(restored) == 3 ]] || fail "that save loads"

((status == 0)) && echo "e2e: done"
exit $status
