# Sourced by the end-to-end scripts that run the engine built with the sanitizers.
#
# Whether the output of a run shows that the leak checker's own tracer crashed at the exit, before it could
# look at anything, rather than a leak that it found. The run's other checks still decide such a run.
leak_checker_crashed() {
    grep -aq 'LeakSanitizer has encountered a fatal error' "$1" && ! grep -aq 'LeakSanitizer: detected memory leaks' "$1"
}
