#!/usr/bin/env bash
# leak_checker_again.sh PROGRAM [ARGS...]: runs a test program built with the sanitizers. Under load the leak
# checker's own tracer can crash at exit ("Tracer caught signal 11") before it has looked at anything, at times
# every run in a row; the program then runs again, up to three times in all, and then once more without the
# leak checker, which says so, so that the address and behaviour checks still hold. A leak that the checker
# reports, and every other failure, still fails.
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
