# Shared by the scripts in this folder. JOBS limits how many things run at once.

set -euo pipefail

root=$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)
jobs=${JOBS:-$(nproc)}

install_missing_packages() {
    local packages missing=() package
    mapfile -t packages < <(grep -vE '^(#|$)' "$root/scripts/packages.txt")

    if ! command -v apt-get >/dev/null; then
        [[ -n ${KESTRUNE_HAVE_PACKAGES:-} ]] && return
        echo "Install your system's equivalents of these Debian packages, then set KESTRUNE_HAVE_PACKAGES=1:" >&2
        printf '  %s\n' "${packages[@]}" >&2
        exit 1
    fi

    for package in "${packages[@]}"; do
        [[ $(dpkg-query -W -f='${db:Status-Status}' "$package" 2>/dev/null) == installed* ]] || missing+=("$package")
    done
    ((${#missing[@]})) || return 0

    local as_root=()
    ((EUID == 0)) || as_root=(sudo)
    echo "Installing ${missing[*]}"
    "${as_root[@]}" apt-get update -qq
    "${as_root[@]}" env DEBIAN_FRONTEND=noninteractive apt-get install -y -qq --no-install-recommends "${missing[@]}"
}

# build PRESET [TARGET...]
build() {
    local preset=$1
    shift
    [[ -f $root/build/$preset/build.ninja ]] || cmake -S "$root" --preset "$preset" --log-level=WARNING
    cmake --build "$root/build/$preset" --parallel "$jobs" ${1:+--target "$@"}
}
