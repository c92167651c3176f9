#!/usr/bin/env bash
# leak_checker_again.sh PROGRAM [ARGS...]: runs a test program built with the sanitizers. Under load the leak
# checker's own tracer can crash at exit ("Tracer caught signal 11") before it has looked at anything; the
# program then runs once more. A leak that the checker reports, and every other failure, still fails.
out=$(mktemp) err=$(mktemp)
trap 'rm -f "$out" "$err"' EXIT
"$@" >"$out" 2>"$err"
code=$?
if ((code != 0)) && grep -q 'LeakSanitizer has encountered a fatal error' "$err" &&
    ! grep -q 'ERROR: LeakSanitizer: detected memory leaks' "$err"; then
    cat "$out"
    cat "$err" >&2
    echo "the leak checker failed; running again" >&2
    "$@" >"$out" 2>"$err"
    code=$?
fi
cat "$out"
cat "$err" >&2
exit $code
