#!/usr/bin/env bash
# ./hrpay.sh run [program options]   install what is missing, build, start the program
# ./hrpay.sh test                    install what is missing, build, run every test
set -euo pipefail
root="$(cd "$(dirname "${BASH_SOURCE[0]}")" && pwd)"
build="${HRPAY_BUILD:-$root/build}"

packages=(cmake ninja-build g++ pkg-config qt6-base-dev qt6-base-dev-tools
          libsqlcipher-dev sqlcipher libsodium-dev libssl-dev libzip-dev libisal-dev libx11-dev fonts-noto-cjk fonts-wqy-microhei
          qt6-translations-l10n qt6-charts-dev libqt6opengl6-dev poppler-utils python3-openpyxl)

install_missing() {
    local missing=()
    for p in "${packages[@]}"; do
        dpkg-query -W -f='${Status}' "$p" 2>/dev/null | grep -q "install ok installed" || missing+=("$p")
    done
    [ ${#missing[@]} -eq 0 ] && return 0
    echo "Installing: ${missing[*]}"
    local sudo=()
    [ "$(id -u)" -eq 0 ] || sudo=(sudo)
    "${sudo[@]}" apt-get update -qq
    DEBIAN_FRONTEND=noninteractive "${sudo[@]}" apt-get install -y -qq --no-install-recommends "${missing[@]}"
}

# One build folder with the same flags for both commands, so neither rebuilds what the other
# built; `run` builds only the program. A compiler cache is used when one is installed.
configure() {
    local launcher=()
    command -v ccache >/dev/null && launcher=(-DCMAKE_CXX_COMPILER_LAUNCHER=ccache)
    cmake -S "$root" -B "$build" -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo -DHRPAY_WERROR=ON \
          "${launcher[@]}" >/dev/null
}

case "${1:-}" in
run)
    shift
    install_missing
    configure
    cmake --build "$build" --parallel "$(nproc)" --target hrpay
    home="${HRPAY_HOME:-$root/home}"
    mkdir -p "$home"
    exec "$build/hrpay" --home "$home" "$@"
    ;;
test)
    install_missing
    configure
    cmake --build "$build" --parallel "$(nproc)"
    export QT_QPA_PLATFORM=offscreen
    ctest --test-dir "$build" --output-on-failure --timeout 600
    ;;
*)
    echo "usage: $0 run [options] | test" >&2
    exit 2
    ;;
esac
