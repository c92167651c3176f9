#!/usr/bin/env bash
# under_latin1.sh COMMAND [ARGS...]: runs the command under a locale whose encoding is not UTF-8, as a
# developer's desktop may have, and answers its exit code. Skipped (77) where that locale is not installed,
# and failed there when CI runs, since the scripts install it.
locale=de_DE
if ! locale -a | grep -qx "$locale"; then
    echo "the locale $locale is not installed"
    [[ -n ${CI:-} ]] && exit 1
    exit 77
fi
LC_ALL=$locale exec "$@"
