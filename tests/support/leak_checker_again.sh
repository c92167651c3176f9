#!/usr/bin/env bash
# leak_checker_again.sh PROGRAM [ARGS...]: runs a test program built with the sanitizers. The leak checker's
# own tracer can crash at exit ("Tracer caught signal 11") before it has looked at anything, at times
# every run in a row; the program then runs again, up to three times in all, and then once more without the
# leak checker, which says so, so that the address and behaviour checks still hold. A leak that the checker
# reports, and every other failure, still fails.
# The tracer's crash comes from the checker's guess at the bounds of a loaded library's thread-local block that
# begins 16 bytes into a page: it reads them from the 16 bytes in front, which for a block of its own allocator
# are that allocator's header, and scans from a number that is no address. The graphics driver's code
# generator has such a block, and where it lands depends on what the program allocated before. Without the
# interception those blocks go unscanned, which can only report more leaks; our own thread-local data lie in
# the program's static block, which is still scanned.
export ASAN_OPTIONS=intercept_tls_get_addr=0${ASAN_OPTIONS:+:$ASAN_OPTIONS}
out=$(mktemp) err=$(mktemp)
trap 'rm -f "$out" "$err"' EXIT
tracer_crashed() {
    ((code != 0)) && grep -q 'LeakSanitizer has encountered a fatal error' "$err" &&
        ! grep -q 'ERROR: LeakSanitizer: detected memory leaks' "$err"
}
for attempt in 1 2 3 4; do
    if ((attempt < 4)); then
        "$@" >"$out" 2>"$err"
    else
        echo "the leak checker could not run; running once more without it" >&2
        ASAN_OPTIONS=${ASAN_OPTIONS:+$ASAN_OPTIONS:}detect_leaks=0 "$@" >"$out" 2>"$err"
    fi
    code=$?
    tracer_crashed || break
    ((attempt < 4)) || break
    cat "$out"
    cat "$err" >&2
    echo "the leak checker failed; running again" >&2
done
cat "$out"
cat "$err" >&2
exit $code
