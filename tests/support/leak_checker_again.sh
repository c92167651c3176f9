#!/usr/bin/env bash
# leak_checker_again.sh PROGRAM [ARGS...]: runs a test program built with the sanitizers. Under load the leak
# checker's own tracer can crash at exit ("Tracer caught signal 11") before it has looked at anything, at times
# several runs in a row; the program then runs again, up to three times in all. A leak that the checker
# reports, and every other failure, still fails.
out=$(mktemp) err=$(mktemp)
trap 'rm -f "$out" "$err"' EXIT
for attempt in 1 2 3; do
    "$@" >"$out" 2>"$err"
    code=$?
    ((code != 0)) && grep -q 'LeakSanitizer has encountered a fatal error' "$err" &&
        ! grep -q 'ERROR: LeakSanitizer: detected memory leaks' "$err" || break
    ((attempt < 3)) || break
    cat "$out"
    cat "$err" >&2
    echo "the leak checker failed; running again" >&2
done
cat "$out"
cat "$err" >&2
exit $code
